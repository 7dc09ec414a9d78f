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

namespace {

std::string UtcDate(std::int64_t msSince1970, const char* format) {
    const std::time_t seconds = std::time_t(msSince1970 / 1000);
    std::tm utc{};
    if (!gmtime_r(&seconds, &utc)) return "";
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, format, &utc));
}

}  // namespace

std::string IsoDate(std::int64_t msSince1970) { return UtcDate(msSince1970, "%Y-%m-%dT%H:%M:%SZ"); }
std::string ReadableDate(std::int64_t msSince1970) { return UtcDate(msSince1970, "%Y-%m-%d %H:%M UTC"); }

namespace {

// One game's row; a name is wrapped in <bdi>, so a name written right to
// left keeps to its own cell and never reorders the figures beside it.
std::string Row(const BoardGame& g, const std::string& place) {
    const std::string id = std::to_string(g.id);
    return "<tr><td>" + place + "</td><td><bdi>" + EscapeHtml(g.name) + "</bdi></td><td>" +
           std::to_string(g.score) + "</td><td>" + std::to_string(g.frames) + "</td><td><time datetime=\"" +
           IsoDate(g.createdAtMs) + "\">" + ReadableDate(g.createdAtMs) +
           "</time></td><td><a href=\"/#game=" + id + "\">Watch</a> <a href=\"/api/v1/games/" + id +
           "/replay\">File</a></td></tr>\n";
}

constexpr const char* kHead =
    "<thead><tr><th scope=\"col\">#</th><th scope=\"col\">Name</th><th scope=\"col\">Score</th><th "
    "scope=\"col\">Frames</th><th scope=\"col\">Date</th><th scope=\"col\">Replay</th></tr></thead>\n";

}  // namespace

std::string BoardPage(const std::vector<BoardGame>& games, std::string_view message, bool accepted,
                      const std::vector<PendingGame>& pending, std::string_view category) {
    const bool programs = category == kToolAssisted;
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta name=\"color-scheme\" content=\"dark\">\n"
        "<title>Pikotama Board / ランキング</title>\n"
        "<link rel=\"icon\" href=\"/board-icon.svg\" type=\"image/svg+xml\">\n"
        "<link rel=\"stylesheet\" href=\"/board.css\">\n</head>\n<body>\n<main>\n"
        "<h1>Board / <span lang=\"ja\">ランキング</span></h1>\n"
        "<p><a href=\"/\">Play / <span lang=\"ja\">あそぶ</span></a></p>\n";
    if (!message.empty())
        page += std::string("<p class=\"message ") + (accepted ? "done" : "refused") + "\" role=\"status\">" +
                EscapeHtml(message) + "</p>\n";
    page += programs ? "<p>Games played by programs. <a href=\"/board\">The people's board</a></p>\n"
                     : "<p><a href=\"/board?category=tool-assisted\">Games played by programs</a></p>\n";
    page += std::string("<table>\n<caption>") +
            (programs ? "The best games played by programs" : "The best games") + "</caption>\n" + kHead +
            "<tbody>\n";
    for (const BoardGame& g : games) page += Row(g, std::to_string(g.rank));
    if (games.empty()) page += "<tr><td colspan=\"6\">No games yet.</td></tr>\n";
    page += "</tbody>\n</table>\n";
    if (!pending.empty()) {
        page += std::string(
                    "<table class=\"pending\">\n<caption>Awaiting review: shown once a moderator has "
                    "watched them</caption>\n") +
                kHead + "<tbody>\n";
        for (const PendingGame& p : pending) page += Row(p.game, "(" + std::to_string(p.game.rank) + ")");
        page += "</tbody>\n</table>\n";
    }
    page +=
        "<h2>Send a game / <span lang=\"ja\">ゲームを送る</span></h2>\n"
        "<p>The game keeps the replay of your best game as <code>best.pkr</code>; choose that file:</p>\n<ul>\n"
        "<li>Linux: <code>~/.local/share/pikotama/replays/best.pkr</code> (under <code>$XDG_DATA_HOME</code> "
        "when it is set: <code>$XDG_DATA_HOME/pikotama/replays/best.pkr</code>); a game run from the folder it "
        "was built in keeps it beside itself, in <code>replays/best.pkr</code>.</li>\n"
        "<li>Windows: <code>replays\\best.pkr</code> beside <code>pikotama.exe</code>, or "
        "<code>%APPDATA%\\pikotama\\replays\\best.pkr</code> when its score is kept there.</li>\n"
        "<li>The game in this site's page sends its own games after each game over.</li>\n</ul>\n"
        "<form method=\"post\" action=\"/board\" enctype=\"multipart/form-data\">\n"
        "<label>Name / <span lang=\"ja\">なまえ</span> <input name=\"name\" required maxlength=\"" +
        std::to_string(kMaxNameCharacters) +
        "\" autocomplete=\"nickname\"></label>\n"
        "<label>Replay file (best.pkr) <input type=\"file\" name=\"replay\" required accept=\".pkr\"></label>\n"
        "<label><input type=\"checkbox\" name=\"category\" value=\"tool-assisted\"" +
        std::string(programs ? " checked" : "") +
        "> A program played it (the board for programs)</label>\n"
        "<button type=\"submit\">Send to the board / <span lang=\"ja\">ランキングに送る</span></button>\n"
        "</form>\n</main>\n</body>\n</html>\n";
    return page;
}

// The game's page's colours: light text on near black.
const char* const kBoardCss =
    "html{background:#111;color:#ddd}body{font-family:sans-serif;margin:1em auto;max-width:44em;padding:0 1em}"
    "a{color:#9cf}a:visited{color:#c9f}code{color:#eee}caption{text-align:left;color:#aaa;padding:.3em 0}"
    "table{border-collapse:collapse;width:100%}th,td{padding:.2em .5em;text-align:left}"
    "td:nth-child(3),td:nth-child(4){text-align:right}tbody tr:nth-child(odd){background:#1e1e1e}"
    ".pending caption{color:#fc6}.pending td:first-child{color:#aaa}form label{display:block;margin:.5em "
    "0}input,button{background:#222;color:#ddd;border:1px solid #555;"
    "border-radius:6px;padding:.3em .5em;font:inherit}.message{font-weight:bold}.done{color:#8e8}"
    ".refused{color:#f99}\n";

// A ball, in the page's lime, on its dark ground.
const char* const kBoardIcon =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\"><rect width=\"16\" height=\"16\" rx=\"3\" "
    "fill=\"#111\"/><circle cx=\"8\" cy=\"8\" r=\"5\" fill=\"#3c3\"/></svg>\n";

}  // namespace board
