// The program's course as every host's main runs it.
#include <gtest/gtest.h>

#include "game/run_game.h"
#include "tests/support/game_fixture.h"

namespace {

using namespace gametest;

TEST(RunGame, RunsTheLoopUntilTheWindowClosesAndEndsWithZero) {
    GameFolder folder;
    WriteBytes(folder.path() / "dat/icon.bmp", Bmp24(32, 32, 0, 0x80, 0));
    plat::HeadlessHost host;
    host.SetExeDir(folder.path().string());
    host.SetQuiet(true);
    host.SetIdleBudget(50);
    EXPECT_EQ(game::RunGame(host), 0);
    EXPECT_EQ(host.Title(), "ぴこたま");
    EXPECT_EQ(host.IdleEvents(), 50u);
    EXPECT_GT(host.PresentCount(), 0u);
    EXPECT_EQ(host.IconWidth(), 32);
    EXPECT_TRUE(host.Errors().empty());
}

TEST(RunGame, AMissingIconChangesNothing) {
    GameFolder folder;
    plat::HeadlessHost host;
    host.SetExeDir(folder.path().string());
    host.SetQuiet(true);
    host.SetIdleBudget(3);
    EXPECT_EQ(game::RunGame(host), 0);
    EXPECT_EQ(host.IconWidth(), 0);
    EXPECT_TRUE(host.Errors().empty());
}

TEST(RunGame, AStartUpFailureIsShownAndEndsWithOneBeforeAnyFrame) {
    GameFolder folder;
    fs::remove(folder.path() / "dat/e0.bmp");
    plat::HeadlessHost host;
    host.SetExeDir(folder.path().string());
    host.SetQuiet(true);
    EXPECT_EQ(game::RunGame(host), 1);
    ASSERT_EQ(host.Errors().size(), 1u);
    EXPECT_NE(host.Errors()[0].find("e0.bmp"), std::string::npos) << host.Errors()[0];
    EXPECT_EQ(host.IdleEvents(), 0u);
    EXPECT_EQ(host.PresentCount(), 0u);
    EXPECT_EQ(ReadBytes(folder.path() / "sav.dat"), "0\r\n");
}

}  // namespace
