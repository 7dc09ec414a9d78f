// A replay judged by playing it, and a run recorded into one. The example
// replays are golden games of the replay driver (tests/tools/sim/golden)
// recorded by it; daily/2027-01-04.pkr is game_over's keys played as that
// day's daily game (in a folder of its own, as it has no golden trace).
#include "replay/replay_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/form.h"
#include "platform/host/headless_host.h"
#include "platform/storage/memory_store.h"

namespace {

namespace fs = std::filesystem;

const std::string kGameDir = PIKOTAMA_SOURCE_DIR;

replay::Replay Example(const std::string& name) {
    std::ifstream in(fs::path(PIKOTAMA_SOURCE_DIR) / "tests/replay" / (name + ".pkr"), std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    std::string error;
    const auto r = replay::Parse(bytes, error);
    EXPECT_TRUE(r) << name << ": " << error;
    return r.value_or(replay::Replay{});
}

TEST(ReplayCheck, AcceptsARecordedGame) {
    // Space on frame 0 (game_over, daily) and 3 (pickups) leaves the title on
    // the next; the daily game's seed is its day's, another game.
    for (const auto& [name, score, frames, start] :
         {std::tuple{"game_over", 33, 1347u, 1u}, std::tuple{"pickups", 51, 2071u, 4u},
          std::tuple{"daily/2027-01-04", 37, 1507u, 1u}}) {
        const replay::Replay r = Example(name);
        const replay::Verdict v = replay::Check(r, kGameDir, 5000);
        EXPECT_TRUE(v.ok) << name << ": " << v.reason;
        EXPECT_EQ(v.reason, "");
        EXPECT_EQ(v.score, score) << name;
        EXPECT_EQ(v.frames, frames) << name;
        EXPECT_EQ(v.start, start) << name;
        EXPECT_EQ(v.gameOver, frames - 1) << name;
        EXPECT_EQ(r.score, score) << name;
        EXPECT_EQ(r.frames, frames) << name;
    }
}

TEST(ReplayCheck, RefusesAGameThatDoesNotEndAsItClaims) {
    const replay::Replay good = Example("game_over");  // over at frame 1346 with 33 points
    struct Case {
        const char* name;
        replay::Replay r;
        std::string reason;
    };
    replay::Replay doctored = good, cutOff = good, unfinished = good, otherSeed = good, tooLong = good,
                   disordered = good;
    doctored.score = 34;
    cutOff.frames = 1346;
    unfinished.frames = 1400;
    otherSeed.seed += 1;
    tooLong.frames = 5001;
    std::swap(disordered.changes[0], disordered.changes[1]);
    const Case cases[] = {
        {"a doctored score", doctored, "the game scores 33, not the 34 the replay claims"},
        {"cut off before the game over", cutOff, "the game is not over at the replay's last frame 1345"},
        {"going on past the game over", unfinished,
         "the game is over at frame 1346, before the replay's last frame 1399"},
        {"longer than allowed", tooLong, "a game of 5001 frames; at most 5000 are checked"},
        {"key changes out of order", disordered, "the key changes are out of order or outside the game"},
    };
    for (const Case& c : cases) {
        const replay::Verdict v = replay::Check(c.r, kGameDir, 5000);
        EXPECT_FALSE(v.ok) << c.name;
        EXPECT_EQ(v.reason, c.reason) << c.name;
    }
    // Another seed plays another game: whatever it does, not this one's end.
    const replay::Verdict v = replay::Check(otherSeed, kGameDir, 5000);
    EXPECT_FALSE(v.ok);
    EXPECT_NE(v.reason, "");

    const replay::Verdict noGame = replay::Check(good, kGameDir + "/no-such-folder", 5000);
    EXPECT_FALSE(noGame.ok);
    EXPECT_EQ(noGame.reason.rfind("the game cannot start: ", 0), 0u) << noGame.reason;
}

TEST(ReplayCheck, TheBestScoreShownChangesNothingAndNothingIsWritten) {
    replay::Replay r = Example("game_over");
    r.best = 1000;  // shown on the title screen only: the game is the same
    const fs::path sav = fs::path(kGameDir) / "sav.dat";
    const bool hadSav = fs::exists(sav);
    EXPECT_TRUE(replay::Check(r, kGameDir, 5000).ok);
    EXPECT_EQ(fs::exists(sav), hadSav);
}

// The game run by hand, frame by frame as the replay driver runs it, and recorded.
TEST(ReplayRecorder, RecordsTheGameUpToItsFirstGameOverFrame) {
    const replay::Replay want = Example("game_over");
    plat::HeadlessHost host;
    host.SetExeDir(kGameDir);
    host.UseScoreStore(std::make_unique<plat::MemoryStore>("0\r\n"));
    host.SetClockSeed(want.seed);
    host.SetQuiet(true);
    game::TForm1 form(host);
    replay::Recorder recorder(want.seed, form.State().HighScore);
    replay::KeyCursor keys(want);
    for (std::uint32_t frame = 0; frame < 1500; ++frame) {
        const std::uint8_t held = keys.KeysAt(frame);
        // After the game over the keys go on changing; the replay ends there.
        host.SetKeys(frame < want.frames ? held : std::uint8_t(frame % 32));
        host.SetTime((frame + 1) * game::kFrameInterval);
        form.AEIdle();
        EXPECT_EQ(recorder.Frame(frame, frame < want.frames ? held : std::uint8_t(frame % 32), form.State()),
                  frame + 1 >= want.frames)
            << "frame " << frame;
        if (frame == 10) {
            EXPECT_FALSE(recorder.Complete());
            EXPECT_EQ(recorder.Result().frames, 11u) << "the game so far";
        }
    }
    EXPECT_TRUE(recorder.Complete());
    EXPECT_EQ(recorder.Result(), want);
}

TEST(ReplayRecorder, IgnoresFramesOutOfOrderAndKeysBeyondTheFive) {
    game::GameState s{};
    replay::Recorder recorder(5, 7);
    recorder.Frame(0, 0xFF, s);
    recorder.Frame(5, 1, s);  // frame 1 is next: ignored
    recorder.Frame(1, 0x1F, s);
    recorder.Frame(1, 2, s);  // again: ignored
    recorder.Frame(2, 2, s);
    s.GameOverMode = true;
    s.Score = 9;
    EXPECT_TRUE(recorder.Frame(3, 2, s));
    EXPECT_TRUE(recorder.Frame(4, 0, s));
    const replay::Replay want{5, 7, 9, 4, {{0, 0x1F}, {2, 2}}};
    EXPECT_EQ(recorder.Result(), want);
}

TEST(ReplayRecorder, WritesADailyGameWithItsDaysSeed) {
    game::GameState s{};
    const replay::Day day{2024, 2, 29};
    replay::Recorder recorder(day, 3);
    recorder.Frame(0, replay::kKeySpace, s);
    s.GameOverMode = true;
    EXPECT_TRUE(recorder.Frame(1, 0, s));
    const replay::Replay want{1915992664u, 3, 0, 2, {{0, replay::kKeySpace}, {1, 0}}, day};
    EXPECT_EQ(recorder.Result(), want);
}

}  // namespace
