// What an error shows: nothing in a path or a message that a terminal or an
// error box would act on instead of showing reaches either.
#include "runtime/exception.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using plat::ErrorLine;
using plat::Quoted;
using plat::WithFullStop;

// One table for the rule, read through every way a text reaches the player:
// the box's text (WithFullStop), a file named on stderr (ErrorLine) and a
// quote inside a message (Quoted, which also doubles the backslash).
TEST(ErrorText, ControlAndDirectionCharactersAreShownEscaped) {
    struct Case {
        const char* what;
        std::string text, shown;
    } cases[] = {
        {"plain ASCII", "sav.dat", "sav.dat"},
        {"Japanese", "ハイスコア", "ハイスコア"},
        {"escape sequences", "\x1b[2J\x1b]0;pwned\x07", "\\x1B[2J\\x1B]0;pwned\\x07"},
        {"carriage return, tab, DEL", "a\rb\tc\x7f", "a\\x0Db\\x09c\\x7F"},
        {"a zero byte", std::string("a\0b", 3), "a\\x00b"},
        {"C1 controls, CSI and NEL",
         "\xc2\x9b"
         "31m\xc2\x85",
         "\\xC2\\x9B31m\\xC2\\x85"},
        {"right-to-left override",
         "exe.\xe2\x80\xae"
         "TAD",
         "exe.\\u202ETAD"},
        {"embeddings, overrides and their end", "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae",
         "\\u202A\\u202B\\u202C\\u202D\\u202E"},
        {"isolates", "\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "\\u2066\\u2067\\u2068\\u2069"},
        {"marks", "\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "\\u200E\\u200F\\u061C"},
        {"neighbours of the controls stay", "\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5\xc2\xa0",
         "\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5\xc2\xa0"},
        {"bytes that are not UTF-8", "\xff\xfe ok \xe3\x81", "\\xFF\\xFE ok \\xE3\\x81"},
        {"an overlong slash", "\xc0\xaf", "\\xC0\\xAF"},
        {"a surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Quoted(c.text), c.shown);
        EXPECT_EQ(ErrorLine("ぴこたま", "ファイルは開けません", c.text),
                  "ぴこたま: " + c.shown + ": ファイルは開けません.");
        // The full stop is judged on the message as it stands.
        const std::string message = "x" + c.text;
        const bool stop = static_cast<unsigned char>(message.back()) > '.';
        EXPECT_EQ(WithFullStop(message), "x" + c.shown + (stop ? "." : ""));
        EXPECT_EQ(ErrorLine("ぴこたま", message), "ぴこたま: " + WithFullStop(message));
    }
}

// A message's own line breaks (one report per line) stay lines; a file name
// has no business holding one. A backslash is a folder separator on Windows,
// and text already quoted is shown as it is, never escaped twice.
TEST(ErrorText, MessagesKeepTheirLinesAndBackslashes) {
    EXPECT_EQ(WithFullStop("first\nsecond"), "first\nsecond.");
    EXPECT_EQ(ErrorLine("t", "m", "a\nb"), "t: a\\x0Ab: m.");
    EXPECT_EQ(WithFullStop("C:\\Games\\sav.dat"), "C:\\Games\\sav.dat.");
    // Appended to a named string: GCC 12 at -O3 takes "'" + a temporary for
    // an overlapping copy (-Wrestrict).
    std::string quoted = "'";
    quoted += Quoted("\x1b\xe2\x80\xae\\");
    quoted += "' is not a valid integer value";
    EXPECT_EQ(quoted, "'\\x1B\\u202E\\\\' is not a valid integer value");
    EXPECT_EQ(WithFullStop(quoted), quoted + ".");
    EXPECT_EQ(WithFullStop(WithFullStop(quoted)), quoted + ".");
}

TEST(ErrorText, TheFullStopRule) {
    EXPECT_EQ(WithFullStop("ファイルを作成できません"), "ファイルを作成できません.");
    EXPECT_EQ(WithFullStop("範囲を超えています (0)"), "範囲を超えています (0)");
    EXPECT_EQ(WithFullStop("done."), "done.");
    EXPECT_EQ(WithFullStop(""), "");
}

}  // namespace
