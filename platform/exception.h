// The one error type that reaches the error box. Messages are UTF-8 and are
// shown to the player exactly as they stand.
#pragma once
#include <stdexcept>
#include <string>

namespace plat {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// printf-style formatting for the error texts that carry a path or a number.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The error box appends a full stop when the message's last character sorts
// after '.', so "...ません" gains one and "...(0)" does not.
std::string WithFullStop(std::string message);

}  // namespace plat
