#include "runtime/exception.h"

#include "platform/storage/file_open.h"

#include <cstdarg>
#include <cstdio>

namespace plat {

namespace {

// Length of the UTF-8 sequence at the start of `s`, 0 when it is not one.
std::size_t Utf8Length(std::string_view s, char32_t& cp) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(0);
    std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (n == 0 || lead > 0xF4 || s.size() < n) return 0;
    cp = lead & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b(i) & 0x3F);
    }
    constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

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

std::string FileOf(const std::exception& error) {
    const auto* ours = dynamic_cast<const Exception*>(&error);
    return ours ? ours->File() : std::string();
}

std::string ErrorLine(const std::string& title, const std::string& message, const std::string& file) {
    return title + ": " + (file.empty() ? "" : file + ": ") + WithFullStop(message);
}

std::string WithFullStop(std::string message) {
    // A UTF-8 multi-byte character's last byte is >= 0x80, which sorts after
    // '.', just as a double-byte character's trail byte did.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
    return message;
}

namespace {

std::string Quote(std::string_view text, bool longer, bool backslashSeparates) {
    std::string out;
    std::size_t chars = 0;
    const auto escape = [&](unsigned char c) { out += Format("\\x%02X", c); };
    while (!text.empty() && chars < kQuotedChars) {
        const auto c = static_cast<unsigned char>(text[0]);
        std::size_t n = 1;
        char32_t cp = 0;
        if (c == '\\')
            out += backslashSeparates ? "\\" : "\\\\";
        else if (c < 0x20 || c == 0x7F)
            escape(c);
        else if (c < 0x80)
            out += char(c);
        else if ((n = Utf8Length(text, cp)) == 0 || cp <= 0x9F) {
            n = n ? n : 1;
            for (std::size_t i = 0; i < n; ++i) escape(static_cast<unsigned char>(text[i]));
        } else
            out.append(text.substr(0, n));
        text.remove_prefix(n);
        ++chars;
    }
    if (!text.empty() || longer) out += "…";
    return out;
}

}  // namespace

std::string Quoted(std::string_view text, bool longer) { return Quote(text, longer, false); }

std::string QuotedPath(std::string_view path) { return Quote(path, false, kBackslashSeparatesFolders); }

}  // namespace plat
