// Where the game looks for dat/ and keeps sav.dat, unpacked and installed,
// on real folders in a temporary directory standing in for HOME.
#include "platform/storage/save_location.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/exception.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

class SaveLocationTest : public testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("pikotama-location-" + std::to_string(::getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "home");
        home = (root / "home").string();
    }
    void TearDown() override { fs::remove_all(root); }

    std::string Make(const fs::path& dir) {
        fs::create_directories(root / dir);
        return (root / dir).string();
    }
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
    Make("unpacked/share/games/pikotama/dat");  // beside it, but dat/ next to the executable wins
    Make("usr/bin");
    Make("usr/games");  // the package's layout: any folder beside share/
    Make("usr/share/games/pikotama/dat");
    Make("bare/bin");  // no dat/ anywhere: looked for, and reported, beside the executable

    struct Case {
        const char* what;
        std::string exeDir;
        const char* xdg;
        std::string gameDir, savePath;
        const char* home = nullptr;  // the fixture's when null
    };
    const std::string noHome = "$HOME/.local/share/pikotama/sav.dat";
    const std::string installed = (root / "usr/share/games/pikotama").string();
    const std::string byDefault = home + "/.local/share/pikotama/sav.dat";
    for (const Case& c :
         {Case{"unpacked", (root / "unpacked").string(), "/xdg", (root / "unpacked").string(),
               (root / "unpacked/sav.dat").string()},
          {"installed, XDG_DATA_HOME unset", (root / "usr/bin").string(), nullptr, installed, byDefault},
          {"installed in games/", (root / "usr/games").string(), nullptr, installed, byDefault},
          {"installed, XDG_DATA_HOME set", (root / "usr/bin").string(), "/xdg/data", installed,
           "/xdg/data/pikotama/sav.dat"},
          {"installed, XDG_DATA_HOME empty", (root / "usr/bin").string(), "", installed, byDefault},
          {"installed, XDG_DATA_HOME relative (ignored)", (root / "usr/bin").string(), "data", installed,
           byDefault},
          {"no data anywhere", (root / "bare/bin").string(), nullptr, (root / "bare/bin").string(),
           (root / "bare/bin/sav.dat").string()},
          {"installed, HOME relative (ignored)", (root / "usr/bin").string(), nullptr, installed, noHome, "home"},
          {"installed, HOME empty", (root / "usr/bin").string(), "", installed, noHome, ""},
          {"installed, HOME relative, XDG_DATA_HOME set", (root / "usr/bin").string(), "/xdg", installed,
           "/xdg/pikotama/sav.dat", "."}}) {
        SCOPED_TRACE(c.what);
        const GameFolders f = LocateGame(c.exeDir, c.xdg, c.home ? c.home : home.c_str());
        EXPECT_EQ(f.gameDir, c.gameDir);
        EXPECT_EQ(f.savePath, c.savePath);
    }

    // The same from the process's environment.
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const std::string savedXdg = oldXdg ? oldXdg : "";
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(LocateGame((root / "usr/bin").string()).savePath, byDefault);
    // A relative HOME is passed over for the password database's entry.
    const passwd* entry = ::getpwuid(::getuid());
    const std::string fromPasswd = entry && entry->pw_dir && entry->pw_dir[0] == '/'
                                       ? std::string(entry->pw_dir) + "/.local/share/pikotama/sav.dat"
                                       : noHome;
    setenv("HOME", "home", 1);
    EXPECT_EQ(LocateGame((root / "usr/bin").string()).savePath, fromPasswd);
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
    if (oldXdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
}

TEST_F(SaveLocationTest, ThePlayersFolderIsMadeOnTheFirstSaveOnly) {
    const std::string path = home + "/.local/share/pikotama/sav.dat";
    FileStoreInNewFolder store(path);
    EXPECT_EQ(store.Name(), path);
    EXPECT_FALSE(store.Read([](std::string_view) { return true; })) << "no folder yet: no score yet";
    EXPECT_FALSE(fs::exists(home + "/.local")) << "reading makes nothing";

    store.Write("1234\r\n");
    EXPECT_EQ(ReadAll(store), "1234\r\n");
    struct stat st {};
    ASSERT_EQ(::stat((home + "/.local/share/pikotama").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    store.Write("99\r\n");  // the folder is there now
    EXPECT_EQ(ReadAll(store), "99\r\n");
}

// With no usable home the score is kept nowhere, least of all under the
// folder the game was started from: nothing is read or made, and a save
// names where the score would have gone.
TEST_F(SaveLocationTest, WithoutAHomeNothingIsKeptAndTheSaveSaysWhere) {
    const fs::path before = fs::current_path();
    fs::current_path(root);
    FileStoreInNewFolder store("$HOME/.local/share/pikotama/sav.dat");
    fs::create_directories(root / "$HOME/.local/share/pikotama");
    std::ofstream(root / "$HOME/.local/share/pikotama/sav.dat") << "57\r\n";  // never read
    EXPECT_FALSE(store.Read([](std::string_view) { return true; }));
    bool ran = false;
    try {
        store.Exclusive([&] {
            ran = true;
            store.Write("1\r\n");
        });
        ADD_FAILURE() << "the write reported success";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "ファイル $HOME/.local/share/pikotama/sav.dat を作成できません");
    }
    EXPECT_TRUE(ran);
    EXPECT_EQ(ReadAll(store), "");
    fs::current_path(before);
    std::ifstream in(root / "$HOME/.local/share/pikotama/sav.dat");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "57\r\n");
    EXPECT_FALSE(fs::exists(root / "$HOME/.local/share/pikotama/sav.dat.lock"));
}

// A path in an error is quoted like a line of a file: at most 100
// characters, control bytes shown, not sent to the terminal or the box.
TEST_F(SaveLocationTest, APathInAnErrorIsQuotedBriefly) {
    const std::string xdg = "/" + std::string(50, 'x') + "\x1b[2J" + std::string(5000, 'y');
    FileStoreInNewFolder store(xdg + "/pikotama/sav.dat");
    try {
        store.Write("1\r\n");
        ADD_FAILURE() << "the write reported success";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "ファイル /" + std::string(50, 'x') + "\\x1B[2J" + std::string(45, 'y') + "… を作成できません");
    }
}

TEST_F(SaveLocationTest, AFolderThatCannotBeMadeIsTheFilesCreateError) {
    std::ofstream(home + "/.local") << "a file where a folder should be";
    FileStoreInNewFolder store(home + "/.local/share/pikotama/sav.dat");
    try {
        store.Write("1\r\n");
        ADD_FAILURE() << "the write reported success";
    } catch (const Exception& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr("を作成できません"));
        EXPECT_THAT(e.what(), testing::HasSubstr(Quoted(home + "/.local/share/pikotama/sav.dat")));
    }
}

}  // namespace
}  // namespace plat
