// Games played on several threads at once, as the board's verifiers play
// them. The board runs on Linux, and its threads are tested there: under Wine
// two games played together on two threads sometimes never end (4 runs in
// 16), a hang not understood yet, in no program the board or the game runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "replay/replay_check.h"

namespace {

namespace fs = std::filesystem;

const std::string kGameDir = PIKOTAMA_SOURCE_DIR;

replay::Replay Example(const std::string& name) {
    std::ifstream in(fs::path(kGameDir) / "tests/replay" / (name + ".pkr"), std::ios::binary);
    std::string error;
    const auto r = replay::Parse(std::string(std::istreambuf_iterator<char>(in), {}), error);
    EXPECT_TRUE(r) << name << ": " << error;
    return r.value_or(replay::Replay{});
}

}  // namespace

// The board plays a game on each verifier thread at once: every thread
// draws with a text engine of its own and halts through its own sound unit,
// so games played together end exactly as each does alone. The tsan preset
// runs this too: a shared glyph cache or halt routine is a data race there.
TEST(ReplayCheck, GamesPlayedTogetherOnTwoThreadsEndAsAlone) {
    const replay::Replay games[2] = {Example("game_over"), Example("pickups")};
    replay::Verdict alone[2];
    for (int i = 0; i < 2; ++i) alone[i] = replay::Check(games[i], kGameDir, 5000);
    replay::Verdict together[2][2];
    std::latch start(2);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 2; ++t)
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                // Each thread plays both, in the other's order: each game meets
                // the other one on the other thread.
                for (int k = 0; k < 2; ++k) {
                    const int i = (t + k) % 2;
                    together[t][i] = replay::Check(games[i], kGameDir, 5000);
                }
            });
    }
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(together[t][i].ok) << "thread " << t << " game " << i << ": " << together[t][i].reason;
            EXPECT_EQ(together[t][i].score, alone[i].score) << "thread " << t << " game " << i;
            EXPECT_EQ(together[t][i].frames, alone[i].frames) << "thread " << t << " game " << i;
        }
}
