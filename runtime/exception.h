// The one error type that reaches the error box. Messages are UTF-8 and are
// shown to the player exactly as they stand.
#pragma once
#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace plat {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    // `file`: the file the message is about, where its text does not say
    // which. The error box shows the message as it stands; stderr names the
    // file before it, so that the player knows what to fix.
    Exception(const std::string& message, std::string file)
        : std::runtime_error(message), file_(std::move(file)) {}
    const std::string& File() const { return file_; }

private:
    std::string file_;
};

// The file an error is about, if it names one that way ("" otherwise).
std::string FileOf(const std::exception& error);

// What stderr gets for an error: "<title>: <file>: <message>", without the
// file when there is none; the message with the box's full stop.
std::string ErrorLine(const std::string& title, const std::string& message, const std::string& file = {});

// printf-style formatting for the error texts that carry a path or a number.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// What the player can read of text from outside the game (a line of a file,
// a path) quoted in a message: control bytes, C1 controls, bytes that are not
// UTF-8 and the backslash itself escaped ("\x1B", "\\"); at most
// kQuotedChars characters, then an ellipsis (also when `longer`: the text
// went on past what was kept of it).
constexpr std::size_t kQuotedChars = 100;
std::string Quoted(std::string_view text, bool longer = false);

// A path quoted as above, except that where the system separates folders by
// backslashes (Windows) they stay single: "C:\Games\sav.dat", not doubled.
std::string QuotedPath(std::string_view path);

// The error box appends a full stop when the message's last character sorts
// after '.', so "...ません" gains one and "...(0)" does not.
std::string WithFullStop(std::string message);

}  // namespace plat
