#include "platform/exception.h"

#include <cstdarg>
#include <cstdio>

namespace plat {

std::string Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out(n > 0 ? std::size_t(n) : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    va_end(args);
    return out;
}

std::string WithFullStop(std::string message) {
    // A UTF-8 multi-byte character's last byte is >= 0x80, which sorts after
    // '.', just as a double-byte character's trail byte did.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
    return message;
}

}  // namespace plat
