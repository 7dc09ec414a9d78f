// A player's name as the board shows it: what a client sends is outside
// input, so it is checked before anything else sees it.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace board {

inline constexpr int kMaxNameCharacters = 16;

// The name with leading and trailing spaces (ASCII, no-break and ideographic)
// removed, when it is valid UTF-8 of 1 to 16 characters without a control
// character; otherwise nothing, with `error` saying why in one line.
std::optional<std::string> CleanName(std::string_view raw, std::string& error);

}  // namespace board
