// A file name in a message on Windows: the system's separator only, however
// the name was built.
#include <gtest/gtest.h>

#include "runtime/exception.h"
#include "runtime/file_errors.h"

namespace {

TEST(QuotedPathWindowsTest, FileNamesInMessagesUseBackslashesOnly) {
    const struct {
        const char* path;
        const char* shown;
    } cases[] = {
        {"Z:\\ゲーム/dat/my.bmp", "Z:\\ゲーム\\dat\\my.bmp"},
        {"C:\\g\\sav.dat", "C:\\g\\sav.dat"},
        {"//server/share/x", "\\\\server\\share\\x"},
    };
    for (const auto& c : cases) EXPECT_EQ(plat::QuotedPath(c.path), c.shown) << c.path;
    EXPECT_STREQ(plat::ReadError("Z:\\ゲーム/dat/my.bmp").what(), "ファイル Z:\\ゲーム\\dat\\my.bmp は開けません");
}

}  // namespace
