// What the board pays for each game sent to it: playing the replay with the
// game's own code. Real finished games (space and left held from the first
// frame; seeds whose games end between about 850 and 2,850 frames), and the
// cost per frame, which times a game's length gives its verification time.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "replay/replay_check.h"

namespace {

const std::string& GameDir() {
    static const std::string dir = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    return dir;
}

// The true replay of the seed's game, found by playing it past its end once.
replay::Replay Finished(std::uint32_t seed) {
    replay::Replay r;
    r.seed = seed;
    r.frames = 20'000;
    r.changes = {{0, replay::kKeySpace | replay::kKeyLeft}};
    const replay::Verdict v = replay::Check(r, GameDir(), r.frames);
    r.frames = v.frames;
    r.score = v.score;
    return r;
}

void BM_VerifyFinishedGame(benchmark::State& state) {
    const replay::Replay game = Finished(std::uint32_t(state.range(0)));
    for (auto _ : state) {
        const replay::Verdict v = replay::Check(game, GameDir(), 1'000'000);
        if (!v.ok) state.SkipWithError(v.reason.c_str());
        benchmark::DoNotOptimize(v.score);
    }
    state.counters["frames"] = game.frames;
    // Frames played a second: 3,000 divided by it is a 3,000-frame game's time.
    state.counters["frames_per_s"] =
        benchmark::Counter(double(game.frames) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VerifyFinishedGame)->Arg(3)->Arg(2)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond);

// A replay that never starts a game (no key on the title screen) of growing
// length: the cost of a long refused file, which the frame cap bounds.
void BM_VerifyIdleTitle(benchmark::State& state) {
    replay::Replay r;
    r.seed = 1;
    r.frames = std::uint32_t(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(replay::Check(r, GameDir(), r.frames).frames);
    state.counters["frames_per_s"] =
        benchmark::Counter(double(r.frames) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VerifyIdleTitle)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace
