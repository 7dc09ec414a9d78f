// A player's name as the board shows it: what a client sends is outside
// input, so it is checked before anything else sees it. A reader must be
// able to trust what the board shows: a name is kept in one form (NFC, so
// the same letters are always the same bytes), and nothing in it may hide,
// reorder or smear the characters beside it.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace board {

inline constexpr int kMaxNameCharacters = 16;
// More marks than this on one character stack over its neighbours' lines.
inline constexpr int kMaxCombiningMarks = 2;

// The name in NFC with leading and trailing spaces (ASCII, no-break and
// ideographic) removed, when it is valid UTF-8 and then 1 to 16 characters
// (code points, counted after composing) holding at least one visible
// character (a letter, digit, punctuation or symbol that is not a blank),
// no control character or line break, no format character (Unicode category Cf: direction
// controls, zero-width spaces and joiners) and no character with more than
// two combining marks; otherwise nothing, with `error` saying why in one line.
std::optional<std::string> CleanName(std::string_view raw, std::string& error);

}  // namespace board
