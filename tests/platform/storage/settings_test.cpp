// The settings store: what it reads from good, missing, broken and hostile
// files, what it writes, and a failed save that costs only the setting.
#include "platform/storage/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/storage/file_store.h"
#include "runtime/exception.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

class SettingsTest : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("pikotama-settings-" + std::to_string(::getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path() const { return (dir / "settings.txt").string(); }
    void Put(const std::string& bytes) { std::ofstream(Path(), std::ios::binary) << bytes; }

    fs::path dir;
};

TEST_F(SettingsTest, WhatTheFileSaysOrTheDefaults) {
    struct Case {
        const char* what;
        std::string bytes;
        bool muted;
    };
    const Case cases[] = {
        {"muted", "muted=1\n", true},
        {"not muted", "muted=0\n", false},
        {"line breaks of another system, no final break", "muted=1\r", true},
        {"unknown names around it", "volume=3\nmuted=1\nzoom=2\n", true},
        {"the last word counts", "muted=1\nmuted=0\n", false},
        {"a value that is neither", "muted=yes\n", false},
        {"a value that is neither, after a good one", "muted=1\nmuted=2\n", true},
        {"empty", "", false},
        {"garbage", std::string("\0\xFF\xFEmuted\n=1", 10), false},
        {"spaces are not ignored", " muted = 1\n", false},
        {"a megabyte without a line break, then the setting", std::string(1 << 20, 'x') + "\nmuted=1\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(c.bytes);
        FileStore store(Path());
        EXPECT_EQ(LoadSettings(store).muted, c.muted);
    }
}

TEST_F(SettingsTest, MissingOrUnreadableMeansTheDefaults) {
    FileStore missing(Path());
    EXPECT_EQ(LoadSettings(missing), Settings{});
    fs::create_directories(Path());  // a folder in the file's place
    FileStore folder(Path());
    EXPECT_EQ(LoadSettings(folder), Settings{});
}

TEST_F(SettingsTest, SavedSettingsReadBackAndAFailedSaveIsOnlyReported) {
    FileStore store(Path());
    EXPECT_EQ(SaveSettings(store, {true}), "");
    std::ifstream file(Path(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "muted=1\n");
    EXPECT_TRUE(LoadSettings(store).muted);
    EXPECT_EQ(SaveSettings(store, {false}), "");
    EXPECT_FALSE(LoadSettings(store).muted);

    FileStore nowhere((dir / "no-such-folder" / "settings.txt").string());
    EXPECT_NE(SaveSettings(nowhere, {true}), "");
}

// A later version's settings outlive a save by this one: every line this
// version does not write comes back, in its order and byte for byte, after
// the one it does; its own name is rewritten, whatever value it held.
TEST_F(SettingsTest, LinesALaterVersionWroteSurviveASave) {
    struct Case {
        const char* what;
        std::string before, after;
    } cases[] = {
        {"names around it", "muted=0\nvolume=3\nkey=x\n", "muted=1\nvolume=3\nkey=x\n"},
        {"before it, and no final break", "zoom=2\nmuted=0\nkey=x", "muted=1\nzoom=2\nkey=x\n"},
        {"another system's breaks", "volume=3\r\nmuted=0\r\n", "muted=1\nvolume=3\r\n"},
        {"a value this version does not know", "muted=2\nvolume=3\n", "muted=1\nvolume=3\n"},
        {"lines without a value, empty lines", "[audio]\n\nvolume=3\n", "muted=1\n[audio]\nvolume=3\n"},
        {"a line the size limit cuts is not kept",
         "volume=3\n" + std::string(kMaxSettingsBytes, 'x') + "\nkey=x\n", "muted=1\nvolume=3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(c.before);
        FileStore store(Path());
        Settings settings = LoadSettings(store);
        settings.muted = true;
        EXPECT_EQ(SaveSettings(store, settings), "");
        std::ifstream file(Path(), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), c.after);
        EXPECT_EQ(LoadSettings(store), settings) << "read back as saved";
    }
}

// A host keeps the settings at every change; a save that keeps failing the
// same way is said once, a new failure again, and a success clears the slate.
TEST_F(SettingsTest, AFailureToKeepThemIsSaidOnceUntilItChanges) {
    FileStore nowhere((dir / "no-such-folder" / "settings.txt").string());
    FileStore elsewhere((dir / "no-other-folder" / "settings.txt").string());
    FileStore good(Path());
    std::string lastError;
    const auto said = [&](SaveStore& store) {
        testing::internal::CaptureStderr();
        KeepSettings(store, {true}, "ぴこたま", lastError);
        return testing::internal::GetCapturedStderr();
    };
    const std::string first = said(nowhere);
    EXPECT_EQ(first.rfind("ぴこたま: ", 0), 0u) << first;
    EXPECT_EQ(said(nowhere), "");
    EXPECT_NE(said(elsewhere), "");
    EXPECT_EQ(said(good), "");
    EXPECT_EQ(lastError, "");
    EXPECT_NE(said(nowhere), "") << "said again after a save that worked";
}

TEST(SettingsPath, BesideTheScore) {
    EXPECT_EQ(SettingsPathBeside("/home/p/.local/share/pikotama/sav.dat"),
              "/home/p/.local/share/pikotama/settings.txt");
    EXPECT_EQ(SettingsPathBeside("./sav.dat"), "./settings.txt");
    EXPECT_EQ(SettingsPathBeside("sav.dat"), "settings.txt");
}

}  // namespace
}  // namespace plat
