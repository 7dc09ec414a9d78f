#include "runtime/exception.h"

#include "platform/storage/file_open.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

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

namespace {

// Characters that change how a terminal or a box shows what follows them:
// the C0 controls and DEL (a terminal's escape sequences start with ESC),
// the C1 controls (CSI among them) and the Unicode direction controls, which
// make "exe.TAD" read as "DAT.exe".
bool Uninterpreted(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

enum class Backslash { Kept, Doubled };

// The one rule for outside text: each such character escaped ("\x1B",
// "\u202E"), each byte that is not UTF-8 escaped as itself ("\xFF"); a line
// feed kept where `lineFeeds` (a message's own lines). Stops after
// `maxChars` characters; `rest` receives what was left.
std::string Escape(std::string_view text, Backslash backslash, bool lineFeeds, std::size_t maxChars,
                   std::string_view& rest) {
    std::string out;
    std::size_t chars = 0;
    const auto hex = [&](unsigned char c) { out += Format("\\x%02X", c); };
    while (!text.empty() && chars < maxChars) {
        const auto c = static_cast<unsigned char>(text[0]);
        char32_t cp = c;
        std::size_t n = c < 0x80 ? 1 : Utf8Length(text, cp);
        if (n == 0) {
            hex(c);  // not UTF-8
            n = 1;
        } else if (c == '\\' && backslash == Backslash::Doubled)
            out += "\\\\";
        else if (c == '\n' && lineFeeds)
            out += '\n';
        else if (!Uninterpreted(cp))
            out.append(text.substr(0, n));
        else if (cp < 0x80)
            hex(c);
        else if (cp <= 0x9F)
            for (std::size_t i = 0; i < n; ++i) hex(static_cast<unsigned char>(text[i]));
        else
            out += Format("\\u%04X", unsigned(cp));
        text.remove_prefix(n);
        ++chars;
    }
    rest = text;
    return out;
}

std::string Escape(std::string_view text, bool lineFeeds) {
    std::string_view rest;
    return Escape(text, Backslash::Kept, lineFeeds, std::string_view::npos, rest);
}

std::string Quote(std::string_view text, bool longer, bool backslashSeparates) {
    std::string_view rest;
    std::string out =
        Escape(text, backslashSeparates ? Backslash::Kept : Backslash::Doubled, false, kQuotedChars, rest);
    if (!rest.empty() || longer) out += "…";
    return out;
}

}  // namespace

std::string BoxText(const std::string& message, const std::string& file) {
    return (file.empty() ? "" : Escape(file, false) + ": ") + WithFullStop(message);
}

std::string ErrorLine(const std::string& title, const std::string& message, const std::string& file) {
    return Escape(title, false) + ": " + BoxText(message, file);
}

std::string WithFullStop(std::string message) {
    // A UTF-8 multi-byte character's last byte is >= 0x80, which sorts after
    // '.', just as a double-byte character's trail byte did. Judged on the
    // message as it stands, before it is made safe to show.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
    return Escape(message, true);
}

std::string Quoted(std::string_view text, bool longer) { return Quote(text, longer, false); }

std::string QuotedPath(std::string_view path) {
    if (std::strchr(kPathSeparators, '\\') == nullptr) return Quote(path, false, false);
    // Where both separate folders (Windows), a name built with "/" is shown
    // with the system's own: the player finds it as written.
    std::string own(path);
    std::replace(own.begin(), own.end(), '/', '\\');
    return Quote(own, false, true);
}

}  // namespace plat
