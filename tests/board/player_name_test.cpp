// Names as sent, and what the board keeps of them or why it refuses them.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "board/player_name.h"

namespace {

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

struct NameCase {
    std::string sent;
    std::optional<std::string> kept;  // none: refused
    std::string why = "";             // when refused: words of the reason
};

TEST(CleanName, KeepsOrRefuses) {
    const NameCase cases[] = {
        {"tama", "tama"},
        {"  tama  ", "tama"},
        {"\u3000ピコタマ\u00a0", "ピコタマ"},      // ideographic and no-break spaces trimmed
        {"a b", "a b"},                            // inner spaces stay
        {"0123456789abcdef", "0123456789abcdef"},  // 16 characters
        {"０１２３４５６７８９ａｂｃｄｅｆ", "０１２３４５６７８９ａｂｃｄｅｆ"},  // 16 characters of 3 bytes
        {"😀", "😀"},
        {"<b>&amp;</b>", "<b>&amp;</b>"},               // kept; escaped where shown
        {"0123456789abcdefg", std::nullopt, "longer"},  // 17
        {"", std::nullopt},
        {"   ", std::nullopt, "empty"},
        {"a\tb", std::nullopt, "control"},
        {"a\nb", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
        {"a\x7f", std::nullopt},
        {"a\u0085", std::nullopt, "control"},      // C1 control
        {"a\u2028b", std::nullopt, "line break"},  // line separator
        {"a\u2029b", std::nullopt, "line break"},  // paragraph separator
        {"\xc3", std::nullopt, "UTF-8"},           // truncated sequence
        {"\xc0\xaf", std::nullopt},                // overlong '/'
        {"\xed\xa0\x80", std::nullopt, "UTF-8"},   // a surrogate
        {"\xf4\x90\x80\x80", std::nullopt},        // past U+10FFFF
        {"\xff", std::nullopt},
        // Kept in NFC, and counted after composing.
        {"ピコ太郎", "ピコ太郎"},
        {"e\u0301", "\u00e9"},                            // e + acute: é, one character
        {"\u1100\u1161", "\uac00"},                       // Hangul jamo: one syllable
        {"ｶﾀｶﾅ", "ｶﾀｶﾅ"},                                 // NFC, not NFKC: half-width stays
        {Repeat("e\u0301", 16), Repeat("\u00e9", 16)},    // 32 code points sent, 16 kept
        {Repeat("e\u0301", 17), std::nullopt, "longer"},  // 17 after composing
        // Format characters: direction controls and zero-width characters.
        {"tama\u202e", std::nullopt, "format"},        // right-to-left override
        {"\u2066tama\u2069", std::nullopt, "format"},  // isolates
        {"ta\u200bma", std::nullopt, "format"},        // zero-width space
        {"ta\u200dma", std::nullopt, "format"},        // zero-width joiner
        {"\ufefftama", std::nullopt, "format"},        // byte order mark
        {"ta\u00adma", std::nullopt, "format"},        // soft hyphen
        // Combining marks, at most two on a character, counted after composing.
        {"a\u0316\u0317", "a\u0316\u0317"},
        {"a\u0316\u0317\u0318", std::nullopt, "combining marks"},
        {"e\u0316\u0317\u0301", "\u00e9\u0316\u0317"},                 // the acute composes: two are left
        {"a\u0316\u0317b\u0316\u0317", "a\u0316\u0317b\u0316\u0317"},  // two each
        {"\u2764\ufe0f", "\u2764\ufe0f"},  // an emoji's presentation selector is a mark
        // Nothing a reader sees.
        {"\u0301", std::nullopt, "visible"},        // a mark on nothing
        {"\u2003\u2003", std::nullopt, "visible"},  // em spaces
        {"\u3164", std::nullopt, "visible"},        // Hangul filler
        {"\u2800", std::nullopt, "visible"},        // blank Braille pattern
        {"\ue000", std::nullopt, "visible"},        // private use only
    };
    for (const NameCase& c : cases) {
        std::string error;
        const auto kept = board::CleanName(c.sent, error);
        EXPECT_EQ(kept, c.kept) << testing::PrintToString(c.sent);
        EXPECT_EQ(error.empty(), kept.has_value()) << testing::PrintToString(c.sent);
        EXPECT_NE(error.find(c.why), std::string::npos) << testing::PrintToString(c.sent) << ": " << error;
    }
}

}  // namespace
