/*
 * Builds the board's HTML by appending to one string: a fixed head, an optional message, a table
 * row for each game in the order given, and the upload form. The message and the player names pass
 * through EscapeHtml on the way in; the other values inserted are numbers and dates made here. No
 * state is kept between calls, so pages can be built on several threads at once.
 */
#include "board/board_page.h"

#include <ctime>

#include "board/player_name.h"

namespace board {

std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Works on input bytes in one pass, so the ampersand of an inserted "&lt;" is not escaped
        // again. The bytes of multi-byte UTF-8 characters are all above the ASCII range and pass
        // through unchanged.
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string IsoDate(std::int64_t msSince1970) {
    // The division drops the milliseconds: 1999 becomes second 1, shown as 1970-01-01T00:00:01Z.
    const std::time_t seconds = std::time_t(msSince1970 / 1000);
    std::tm utc{};
    // gmtime_r fills the caller's own struct, where gmtime would share one between threads. It
    // returns null for a year that does not fit, and the date is then left empty.
    if (!gmtime_r(&seconds, &utc)) return "";
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc));
}

std::string BoardPage(const std::vector<BoardGame>& games, std::string_view message) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>ピコタマ Board / ランキング</title>\n<link rel=\"stylesheet\" "
        "href=\"/board.css\">\n</head>\n<body>\n"
        "<h1>Board / ランキング</h1>\n<p><a href=\"/\">Play / あそぶ</a></p>\n";
    if (!message.empty()) page += "<p class=\"message\">" + EscapeHtml(message) + "</p>\n";
    page +=
        "<table>\n<thead><tr><th>#</th><th>Name</th><th>Score</th><th>Frames</th><th>Date</th><th></th></tr></"
        "thead>"
        "\n<tbody>\n";
    for (const BoardGame& g : games) {
        const std::string id = std::to_string(g.id);
        page += "<tr><td>" + std::to_string(g.rank) + "</td><td>" + EscapeHtml(g.name) + "</td><td>" +
                std::to_string(g.score) + "</td><td>" + std::to_string(g.frames) + "</td><td>" +
                IsoDate(g.createdAtMs) + "</td><td><a href=\"/#game=" + id +
                "\">Watch</a> <a href=\"/api/v1/games/" + id + "/replay\">File</a></td></tr>\n";
    }
    // The colspan must equal the number of header cells, six.
    if (games.empty()) page += "<tr><td colspan=\"6\">No games yet.</td></tr>\n";
    page +=
        "</tbody>\n</table>\n"
        "<h2>Send a game / ゲームを送る</h2>\n"
        "<form method=\"post\" action=\"/board\" enctype=\"multipart/form-data\">\n"
        "<label>Name / なまえ <input name=\"name\" required maxlength=\"" +
        std::to_string(kMaxNameCharacters) +
        "\"></label>\n"
        "<label>Replay file <input type=\"file\" name=\"replay\" required accept=\".pkr\"></label>\n"
        "<button type=\"submit\">Send to the board / ランキングに送る</button>\n"
        "</form>\n</body>\n</html>\n";
    return page;
}

// Columns 3 and 4 are Score and Frames, aligned right as numbers; a column added before them in
// BoardPage shifts these selectors.
const char* const kBoardCss =
    "body{font-family:sans-serif;margin:1em auto;max-width:44em;padding:0 1em}"
    "table{border-collapse:collapse;width:100%}th,td{padding:.2em .5em;text-align:left}"
    "td:nth-child(3),td:nth-child(4){text-align:right}tbody tr:nth-child(odd){background:#f0f0f0}"
    "form label{display:block;margin:.5em 0}.message{font-weight:bold}\n";

}  // namespace board
