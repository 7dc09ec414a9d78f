#include "board/player_name.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace board {

namespace {

struct Point {
    utf8proc_int32_t cp;
    std::size_t offset;  // of its first byte in the normalised text
};

bool IsSpace(utf8proc_int32_t cp) { return cp == U' ' || cp == 0xA0 || cp == 0x3000; }

bool IsMark(utf8proc_category_t c) {
    return c == UTF8PROC_CATEGORY_MN || c == UTF8PROC_CATEGORY_MC || c == UTF8PROC_CATEGORY_ME;
}

// Something a reader sees: a letter, digit, punctuation or symbol, except the
// ones drawn as nothing. The default-ignorable letters (the Hangul fillers)
// and the blank Braille pattern are letters and symbols by category only.
bool IsVisible(utf8proc_int32_t cp) {
    const utf8proc_property_t* p = utf8proc_get_property(cp);
    const auto c = utf8proc_category_t(p->category);
    const bool shown = (c >= UTF8PROC_CATEGORY_LU && c <= UTF8PROC_CATEGORY_LO) ||
                       (c >= UTF8PROC_CATEGORY_ND && c <= UTF8PROC_CATEGORY_SO);
    return shown && !p->ignorable && cp != 0x2800;
}

}  // namespace

std::optional<std::string> CleanName(std::string_view raw, std::string& error) {
    const auto refuse = [&error](std::string why) -> std::optional<std::string> {
        error = std::move(why);
        return std::nullopt;
    };
    if (raw.empty()) return refuse("the name is empty");
    utf8proc_uint8_t* composed = nullptr;
    const utf8proc_ssize_t size =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(raw.data()), utf8proc_ssize_t(raw.size()),
                     &composed, utf8proc_option_t(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(composed, &std::free);
    if (size == UTF8PROC_ERROR_NOMEM) throw std::bad_alloc();
    if (size < 0) return refuse("the name is not valid UTF-8");

    std::vector<Point> points;
    for (utf8proc_ssize_t at = 0; at < size;) {
        utf8proc_int32_t cp;
        const utf8proc_ssize_t n = utf8proc_iterate(composed + at, size - at, &cp);
        if (n <= 0) return refuse("the name is not valid UTF-8");  // utf8proc_map wrote it: never
        points.push_back({cp, std::size_t(at)});
        at += n;
    }
    std::size_t first = 0, last = points.size();
    while (first < last && IsSpace(points[first].cp)) ++first;
    while (last > first && IsSpace(points[last - 1].cp)) --last;
    if (first == last) return refuse("the name is empty");

    bool visible = false;
    int marks = 0;  // on the character before
    for (std::size_t k = first; k < last; ++k) {
        const utf8proc_int32_t cp = points[k].cp;
        const utf8proc_category_t c = utf8proc_category(cp);
        // The line and paragraph separators break a line as a newline does.
        if (c == UTF8PROC_CATEGORY_CC || c == UTF8PROC_CATEGORY_ZL || c == UTF8PROC_CATEGORY_ZP)
            return refuse("the name holds a control character or a line break");
        if (c == UTF8PROC_CATEGORY_CF)
            return refuse(
                "the name holds an invisible format character (a direction control or zero-width character)");
        marks = IsMark(c) ? marks + 1 : 0;
        if (marks > kMaxCombiningMarks)
            return refuse("the name holds a character with more than " + std::to_string(kMaxCombiningMarks) +
                          " combining marks");
        visible = visible || IsVisible(cp);
    }
    if (!visible) return refuse("the name has no visible character");
    if (last - first > std::size_t(kMaxNameCharacters))
        return refuse("the name is longer than " + std::to_string(kMaxNameCharacters) + " characters");
    const std::size_t begin = points[first].offset;
    const std::size_t end = last < points.size() ? points[last].offset : std::size_t(size);
    return std::string(reinterpret_cast<const char*>(composed) + begin, end - begin);
}

}  // namespace board
