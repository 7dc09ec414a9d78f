// The one error type that reaches the error box. Messages are UTF-8 and are
// shown to the player as they stand, except for what a terminal or a box
// would act on instead of showing (see WithFullStop).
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
// file when there is none; the message as the box shows it (WithFullStop),
// the title and the file escaped the same way, their line feeds too.
std::string ErrorLine(const std::string& title, const std::string& message, const std::string& file = {});
// What the error box shows: the line without the title, which is the box's
// caption; the player finds the file to mend there too.
std::string BoxText(const std::string& message, const std::string& file = {});

// printf-style formatting for the error texts that carry a path or a number.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// What the player can read of text from outside the game (a line of a file,
// a path) quoted in a message: control characters (C0, DEL, C1) and bytes
// that are not UTF-8 escaped byte by byte ("\x1B", "\xC2\x9B", "\xFF"), the
// direction controls (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to
// U+2069) by their number ("\u202E"), and the backslash itself ("\\"); at most
// kQuotedChars characters, then an ellipsis (also when `longer`: the text
// went on past what was kept of it).
constexpr std::size_t kQuotedChars = 100;
std::string Quoted(std::string_view text, bool longer = false);

// A path quoted as above, except that where the system separates folders by
// backslashes (Windows) they stay single: "C:\Games\sav.dat", not doubled.
std::string QuotedPath(std::string_view path);

// The error box appends a full stop when the message's last character sorts
// after '.', so "...ません" gains one and "...(0)" does not. The result is
// what every host shows, in its box and on stderr: escaped as Quoted escapes
// (a backslash stays single, so text already quoted is shown as it is), except
// that line feeds stay, the message's own lines.
std::string WithFullStop(std::string message);

}  // namespace plat
