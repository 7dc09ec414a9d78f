// The site's files, and nothing else: every way a path could lead out of
// the folder (dot segments plain or escaped, a link, a NUL, a dot file)
// names nothing; a folder is its index.html.
#include "board/site_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

TEST(SiteFiles, ServesTheFolderAndNothingOutsideIt) {
    const fs::path scratch = test_support::ScratchFolder("board-site");
    const fs::path site = scratch / "site";
    fs::create_directories(site / "dat");
    const auto write = [](const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; };
    write(site / "index.html", "<p>page</p>");
    write(site / "dat" / "a.bmp", "BM");
    write(site / ".env", "secret");
    write(scratch / "outside.txt", "outside");
    fs::create_symlink(scratch / "outside.txt", site / "out.txt");
    fs::create_symlink(scratch, site / "up");
    fs::create_symlink(site / "index.html", site / "same.html");
    const board::SiteFiles files(site.string());
    const struct {
        const char* path;
        const char* bytes;  // null: nothing served
    } cases[] = {
        {"/", "<p>page</p>"},
        {"/index.html", "<p>page</p>"},
        {"/dat/a.bmp", "BM"},
        {"/dat/", nullptr},  // a folder without an index
        {"/%64at/a.bmp", "BM"},
        {"/same.html", "<p>page</p>"},  // a link that stays inside
        {"/out.txt", nullptr},
        {"/up/outside.txt", nullptr},
        {"/../outside.txt", nullptr},
        {"/%2e%2e/outside.txt", nullptr},
        {"/dat/..%2f..%2foutside.txt", nullptr},
        {"/.env", nullptr},
        {"/index.html%00.js", nullptr},
        {"/index.html%0", nullptr},
        {"/nothing", nullptr},
        {"relative", nullptr},
    };
    for (const auto& c : cases) {
        const auto file = files.Read(c.path);
        if (c.bytes) {
            ASSERT_TRUE(file) << c.path;
            EXPECT_EQ(*file->bytes, c.bytes) << c.path;
        } else {
            EXPECT_FALSE(file) << c.path << " served " << (file ? *file->bytes : "");
        }
    }
    EXPECT_EQ(files.Read("/")->type, "text/html");
    // Read twice, one copy; changed, read anew.
    EXPECT_EQ(files.Read("/dat/a.bmp")->bytes, files.Read("/dat/a.bmp")->bytes);
    write(site / "dat" / "a.bmp", "BMP2");
    EXPECT_EQ(*files.Read("/dat/a.bmp")->bytes, "BMP2");
    fs::remove_all(scratch);
}

}  // namespace
