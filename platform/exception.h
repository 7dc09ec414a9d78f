// The one error type that reaches the error box. Messages are UTF-8 and are
// shown to the player exactly as they stand.
#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace plat {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// printf-style formatting for the error texts that carry a path or a number.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// What the player can read of text from outside the game (a line of a file,
// a path) quoted in a message: control bytes, C1 controls, bytes that are not
// UTF-8 and the backslash itself escaped ("\x1B", "\\"); at most
// kQuotedChars characters, then an ellipsis (also when `longer`: the text
// went on past what was kept of it).
constexpr std::size_t kQuotedChars = 100;
std::string Quoted(std::string_view text, bool longer = false);

// The error box appends a full stop when the message's last character sorts
// after '.', so "...ません" gains one and "...(0)" does not.
std::string WithFullStop(std::string message);

}  // namespace plat
