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

TEST(RunGame, PlayingAgainIsANewRunInTheSameWindowWithTheBestScoreReadAgain) {
    GameFolder folder;
    plat::HeadlessHost host;
    host.SetExeDir(folder.path().string());
    host.SetQuiet(true);
    host.SetIdleBudget(20000);
    // Space starts the game; the player never moves and is hit until the
    // game is over; Enter then starts again, and the window closes on the
    // next title screen.
    int idle = 0;
    int runs = 0;
    host.OnMessages([&] {
        host.Advance(game::kFrameInterval);  // every idle event a frame
        ++idle;
        if (idle == 3 || idle == 5) host.KeyEvent(plat::Key::Space, plat::kNoMods, idle == 3);
        if (idle % 100 == 0) host.PressKey(plat::Key::Enter);
        if (host.FormsCreated() == 2 && ++runs == 10) host.Close();
    });
    EXPECT_EQ(game::RunGame(host), 0);
    EXPECT_EQ(host.FormsCreated(), 2);
    EXPECT_TRUE(host.Errors().empty());
    // The first game's score was saved before the new run read it.
    EXPECT_NE(ReadBytes(folder.path() / "sav.dat"), "0\r\n");
}

}  // namespace
