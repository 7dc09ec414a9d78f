// Where the game looks for dat/ and keeps sav.dat, unpacked and installed,
// on real folders in a temporary directory standing in for HOME.
#include "platform/storage/save_location.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/exception.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

// Checks where the game's data folder and score file are looked for, and how the score's folder
// comes into being on the first write. Each test gets a fresh directory tree with a home folder in
// it, builds the layout it needs there, and removes the tree afterwards. The lookup is tried with
// explicit arguments and then once through the process's environment; the other tests write
// through a store whose folder does not exist yet.
class SaveLocationTest : public testing::Test {
protected:
    void SetUp() override {
        // Process id plus test name keeps test processes running side by side out of each other's
        // trees.
        root = fs::temp_directory_path() /
               ("pikotama-location-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        // A killed run never reaches TearDown, and process ids come round again; a leftover .local
        // would break the checks that count on its absence.
        fs::remove_all(root);
        fs::create_directories(root / "home");
        home = (root / "home").string();
    }
    void TearDown() override { fs::remove_all(root); }

    std::string Make(const fs::path& dir) {
        fs::create_directories(root / dir);
        return (root / dir).string();
    }
    // Drops what Read returns, so a missing file and an empty one both give "".
    std::string ReadAll(SaveStore& store) {
        std::string all;
        store.Read([&](std::string_view part) {
            all += part;
            return true;
        });
        return all;
    }

    fs::path root;
    std::string home;
};

TEST_F(SaveLocationTest, UnpackedKeepsBothBesideTheExecutableInstalledSplitsThem) {
    Make("unpacked/dat");
    Make("unpacked/share/pikotama/dat");  // beside it, but dat/ next to the executable wins
    Make("usr/bin");
    Make("usr/games");  // the package's layout: any folder beside share/
    Make("usr/share/pikotama/dat");
    Make("bare/bin");  // no dat/ anywhere: looked for, and reported, beside the executable

    struct Case {
        const char* what;
        std::string exeDir;
        // nullptr stands for an unset variable, "" for one set to nothing; both must lead to the
        // default under home.
        const char* xdg;
        std::string gameDir, savePath;
    };
    const std::string installed = (root / "usr/share/pikotama").string();
    const std::string byDefault = home + "/.local/share/pikotama/sav.dat";
    // Only the first element has to name Case: the list's type is deduced from it, and the bare
    // braces after it convert.
    for (const Case& c : {Case{"unpacked", (root / "unpacked").string(), "/xdg", (root / "unpacked").string(),
                               (root / "unpacked/sav.dat").string()},
                          {"installed, XDG_DATA_HOME unset", (root / "usr/bin").string(), nullptr, installed, byDefault},
                          {"installed in games/", (root / "usr/games").string(), nullptr, installed, byDefault},
                          {"installed, XDG_DATA_HOME set", (root / "usr/bin").string(), "/xdg/data", installed,
                           "/xdg/data/pikotama/sav.dat"},
                          {"installed, XDG_DATA_HOME empty", (root / "usr/bin").string(), "", installed, byDefault},
                          {"installed, XDG_DATA_HOME relative (ignored)", (root / "usr/bin").string(), "data",
                           installed, byDefault},
                          {"no data anywhere", (root / "bare/bin").string(), nullptr, (root / "bare/bin").string(),
                           (root / "bare/bin/sav.dat").string()}}) {
        SCOPED_TRACE(c.what);
        const GameFolders f = LocateGame(c.exeDir, c.xdg, home.c_str());
        EXPECT_EQ(f.gameDir, c.gameDir);
        EXPECT_EQ(f.savePath, c.savePath);
    }

    // The same from the process's environment.
    const char* oldHome = std::getenv("HOME");
    // Copied, because setenv may invalidate what getenv returned; the old pointer then serves only
    // to tell whether the variable was set.
    const std::string savedHome = oldHome ? oldHome : "";
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const std::string savedXdg = oldXdg ? oldXdg : "";
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    // EXPECT, not ASSERT: a mismatch must still reach the lines that put the environment back.
    EXPECT_EQ(LocateGame((root / "usr/bin").string()).savePath, byDefault);
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
    if (oldXdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
}

TEST_F(SaveLocationTest, ThePlayersFolderIsMadeOnTheFirstSaveOnly) {
    const std::string path = home + "/.local/share/pikotama/sav.dat";
    FileStoreInNewFolder store(path);
    EXPECT_EQ(store.Name(), path);
    EXPECT_FALSE(store.Read([](std::string_view) { return true; })) << "no folder yet: no score yet";
    // Looks at the topmost missing folder, so even a partly made path would show.
    EXPECT_FALSE(fs::exists(home + "/.local")) << "reading makes nothing";

    store.Write("1234\r\n");
    EXPECT_EQ(ReadAll(store), "1234\r\n");
    struct stat st {};
    ASSERT_EQ(::stat((home + "/.local/share/pikotama").c_str(), &st), 0);
    // The mask drops the file type bits. A plain 0777 under the common umask 022 would give 0755
    // and fail here.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Shorter than the first text on purpose: written over it without truncating, the file would
    // read "99\r\n\r\n".
    store.Write("99\r\n");  // the folder is there now
    EXPECT_EQ(ReadAll(store), "99\r\n");
}

TEST_F(SaveLocationTest, AFolderThatCannotBeMadeIsTheFilesCreateError) {
    // The temporary stream closes at the end of this statement, so the file exists before the
    // store is used. A file in a folder's place stops even root, which permission bits would not.
    std::ofstream(home + "/.local") << "a file where a folder should be";
    FileStoreInNewFolder store(home + "/.local/share/pikotama/sav.dat");
    try {
        store.Write("1\r\n");
        // Without this, a write that throws nothing would pass the test unnoticed.
        ADD_FAILURE() << "the write reported success";
    } catch (const Exception& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr("を作成できません"));
        EXPECT_THAT(e.what(), testing::HasSubstr("/.local/share/pikotama/sav.dat"));
    }
}

}  // namespace
}  // namespace plat
