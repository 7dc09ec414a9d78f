// The board as a page: the best games in a table, each with a link that
// plays it in the game's page, and a form that sends a replay file. Names
// are outside input and are escaped; the page has no script and no inline
// style, so its Content-Security-Policy can forbid both.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "board/store.h"

namespace board {

// `text` safe inside HTML text and quoted attribute values.
std::string EscapeHtml(std::string_view text);

// "2026-12-14T21:28:09Z".
std::string IsoDate(std::int64_t msSince1970);

// "2027-01-03 23:32 UTC": a date as a person reads it.
std::string ReadableDate(std::int64_t msSince1970);

// The whole page of `category`'s board. `message`: a line shown above the
// table (the answer to a sent game, `accepted` or not), empty for none;
// `pending`: the games awaiting review, shown below the ranked ones.
std::string BoardPage(const std::vector<BoardGame>& games, std::string_view message, bool accepted = false,
                      const std::vector<PendingGame>& pending = {}, std::string_view category = kPeople);

// The page's style sheet and icon, served beside it.
extern const char* const kBoardCss;
extern const char* const kBoardIcon;

}  // namespace board
