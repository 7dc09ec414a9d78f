// Names as sent, and what the board keeps of them or why it refuses them.
#include <gtest/gtest.h>

#include "board/player_name.h"

namespace {

struct NameCase {
    std::string sent;
    std::optional<std::string> kept;  // none: refused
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
        {"<b>&amp;</b>", "<b>&amp;</b>"},     // kept; escaped where shown
        {"0123456789abcdefg", std::nullopt},  // 17
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"a\tb", std::nullopt},
        {"a\nb", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
        {"a\x7f", std::nullopt},
        {"a\u0085", std::nullopt},           // C1 control
        {"\xc3", std::nullopt},              // truncated sequence
        {"\xc0\xaf", std::nullopt},          // overlong '/'
        {"\xed\xa0\x80", std::nullopt},      // a surrogate
        {"\xf4\x90\x80\x80", std::nullopt},  // past U+10FFFF
        {"\xff", std::nullopt},
    };
    for (const NameCase& c : cases) {
        std::string error;
        const auto kept = board::CleanName(c.sent, error);
        EXPECT_EQ(kept, c.kept) << testing::PrintToString(c.sent);
        EXPECT_EQ(error.empty(), kept.has_value()) << testing::PrintToString(c.sent);
    }
}

}  // namespace
