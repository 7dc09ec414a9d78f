// A whole game judged by playing it: the long golden game (seed 99, space
// on frame 0, over on frame 3190 with 79 points), a little over 3,000 frames,
// from the game's start-up to its game-over frame.
#include <benchmark/benchmark.h>

#include "replay/replay_check.h"
#include "replay/replay_file.h"

namespace {

const replay::Replay kLongGame{99, 0, 79, 3191, {{0, replay::kKeySpace}, {1, 0}}};

void BM_CheckLongGame(benchmark::State& state) {
    for (auto _ : state) {
        const replay::Verdict v = replay::Check(kLongGame, PIKOTAMA_SOURCE_DIR, 10000);
        if (!v.ok) state.SkipWithError(v.reason.c_str());
    }
    state.counters["frames"] = kLongGame.frames;
}
BENCHMARK(BM_CheckLongGame)->Unit(benchmark::kMillisecond);

// The parse of a busy player's 3,000-frame replay: a key change every 10 frames.
void BM_ParseBusyReplay(benchmark::State& state) {
    replay::Replay r{1, 0, 0, 3000, {}};
    for (std::uint32_t f = 0; f < 3000; f += 10) r.changes.push_back({f, std::uint8_t(1 + (f / 10) % 31)});
    const std::string bytes = replay::Write(r);
    std::string error;
    for (auto _ : state) benchmark::DoNotOptimize(replay::Parse(bytes, error));
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_ParseBusyReplay)->Unit(benchmark::kMicrosecond);

}  // namespace
