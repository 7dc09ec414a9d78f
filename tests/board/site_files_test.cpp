// The site's files, and nothing else: every way a path could lead out of
// the folder (dot segments plain or escaped, a link, a NUL, a dot file)
// names nothing; a folder is its index.html.
#include "board/site_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/board/board_server_fixture.h"

#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

TEST(SiteFiles, ServesTheFolderAndNothingOutsideIt) {
    const fs::path scratch = test_support::ScratchFolder("board-site");
    const fs::path site = scratch / "site";
    fs::create_directories(site / "dat");
    const auto write = [](const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    };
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

TEST(SiteFiles, AcceptEncodingIsReadAsHttpSaysWithItsWeights) {
    const struct {
        const char* accept;
        bool br, gzip;
    } cases[] = {
        {"", false, false},
        {"gzip, deflate, br", true, true},
        {"GZIP", false, true},
        {"br;q=0, gzip;q=0.5", false, true},
        {"br;q=0.000", false, false},
        {"br ; q=1", true, false},
        {"*", true, true},
        {"*;q=0.1, br;q=0", false, true},
        {"identity", false, false},
        {"gzipx, xbr", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(board::AcceptsEncoding(c.accept, "br"), c.br) << c.accept;
        EXPECT_EQ(board::AcceptsEncoding(c.accept, "gzip"), c.gzip) << c.accept;
    }
}

// A built site as the build leaves it: a sealed page naming its build, a
// script with both siblings, a style with one, and a sibling left over from
// an older file.
struct BuiltSite {
    fs::path scratch = test_support::ScratchFolder("board-site-built");
    fs::path site = scratch / "site";
    BuiltSite() {
        fs::create_directories(site / "licences");
        Write("index.html", "<meta name=\"pikotama-build\" content=\"0123456789abcdef\">");
        Write("service-worker.js", "// worker");
        Write("game.js", "plain js");
        Write("game.js.gz", "gzip js");
        Write("game.js.br", "brotli js");
        Write("board.css", "plain css");
        Write("board.css.gz", "gzip css");
        Write("manifest.webmanifest", "{}");
        Write("game.data", "packed");
        Write("licences/index.html", "licences");
        Write("stale.js", "new js");
        Write("stale.js.gz", "old gzip");
        const auto now = fs::last_write_time(site / "stale.js");
        fs::last_write_time(site / "stale.js.gz", now - std::chrono::hours(1));
    }
    ~BuiltSite() { fs::remove_all(scratch); }
    void Write(const char* name, const std::string& text) const {
        std::ofstream(site / name, std::ios::binary) << text;
    }
};

TEST(SiteFiles, ACompressedSiblingIsServedWhereItIsTakenAndRight) {
    const BuiltSite built;
    const board::SiteFiles files(built.site.string());
    const struct {
        const char* path;
        const char* accept;
        const char* bytes;
        const char* encoding;
        bool negotiated;
    } cases[] = {
        {"/game.js", "gzip, br", "brotli js", "br", true},
        {"/game.js", "gzip", "gzip js", "gzip", true},
        {"/game.js", "br;q=0, gzip", "gzip js", "gzip", true},
        {"/game.js", "", "plain js", "", true},
        {"/board.css", "br, gzip", "gzip css", "gzip", true},
        {"/board.css", "br", "plain css", "", true},
        {"/stale.js", "gzip", "new js", "", true},  // its sibling is older than it
        {"/manifest.webmanifest", "gzip, br", "{}", "", false},
        {"/game.js.gz", "", "gzip js", "", false},
    };
    for (const auto& c : cases) {
        const auto file = files.Read(c.path, c.accept);
        ASSERT_TRUE(file) << c.path;
        EXPECT_EQ(*file->bytes, c.bytes) << c.path << " " << c.accept;
        EXPECT_EQ(file->encoding, c.encoding) << c.path << " " << c.accept;
        EXPECT_EQ(file->negotiated, c.negotiated) << c.path;
    }
    EXPECT_EQ(files.Read("/game.js", "br")->type, "text/javascript")
        << "the type is the file's, not its sibling's";
    EXPECT_EQ(files.Read("/manifest.webmanifest")->type, "application/manifest+json");
    EXPECT_EQ(files.Read("/game.data")->type, "application/octet-stream");
}

TEST(SiteFiles, WhatNamesTheBuildIsAskedAgainAndTheBuildsFilesAreKept) {
    const BuiltSite built;
    const board::SiteFiles files(built.site.string());
    const struct {
        const char* path;
        const char* query;
        const char* cache;
    } cases[] = {
        {"/", "", "no-cache"},
        {"/index.html", "", "no-cache"},
        {"/service-worker.js", "", "no-cache"},
        {"/licences/", "", "no-cache"},
        {"/game.js", "build=0123456789abcdef", "public, max-age=31536000, immutable"},
        {"/game.js", "build=0123456789abcdee", "no-cache"},  // an older build's name
        {"/game.js", "build=0123456789abcde", "no-cache"},
        {"/game.js", "build=", "no-cache"},
        {"/index.html", "build=0123456789abcdef", "no-cache"},
        {"/game.js", "", "public, max-age=300"},
        {"/game.data", "v=1", "public, max-age=300"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(files.CacheControl(c.path, c.query), c.cache) << c.path << "?" << c.query;
}

TEST(SiteFiles, TheBoardAnswersWithTheSiblingsEncodingAndItsCaching) {
    const BuiltSite built;
    board::ServerConfig config;
    config.site = built.site.string();
    board_test::Board board(config, [](const replay::Replay& r) {
        return replay::Verdict{true, "", r.score, r.frames};
    });
    httplib::Client client = board.Client();
    client.set_decompress(false);
    const auto brotli = client.Get("/game.js?build=0123456789abcdef", {{"Accept-Encoding", "gzip, br"}});
    ASSERT_TRUE(brotli);
    EXPECT_EQ(brotli->body, "brotli js");
    EXPECT_EQ(brotli->get_header_value("Content-Encoding"), "br");
    EXPECT_EQ(brotli->get_header_value("Content-Type"), "text/javascript");
    EXPECT_EQ(brotli->get_header_value("Vary"), "Accept-Encoding");
    EXPECT_EQ(brotli->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");
    const auto plain = client.Get("/", {{"Accept-Encoding", "identity"}});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->has_header("Content-Encoding"));
    EXPECT_FALSE(plain->has_header("Vary"));
    EXPECT_EQ(plain->get_header_value("Cache-Control"), "no-cache");
}

}  // namespace
