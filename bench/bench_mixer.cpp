// One device buffer (1024 stereo frames) of the mixer with two voices
// playing: at the device rate (a straight add) and resampled (interpolated).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "runtime/audio/audio_mixer.h"

namespace {

constexpr std::size_t kFrames = 1024;

std::shared_ptr<plat::audio::SharedSamples> Noise(std::uint32_t frames, std::uint32_t rate) {
    auto data = std::make_shared<plat::audio::SampleData>();
    data->frames = frames;
    data->rate = rate;
    std::uint32_t x = 12345;
    for (std::uint32_t i = 0; i < 2 * frames; ++i) {
        x = x * 1664525u + 1013904223u;
        data->samples.push_back(static_cast<std::int16_t>(x >> 16));
    }
    auto shared = std::make_shared<plat::audio::SharedSamples>();
    shared->data = std::move(data);
    return shared;
}

// range(0): the voices' sample rate; the device runs at 44100.
void BM_MixTwoVoices(benchmark::State& state) {
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    plat::audio::Mixer mixer(44100);
    auto a = mixer.NewVoice(Noise(rate, rate), rate, rate, rate);
    auto b = mixer.NewVoice(Noise(rate / 2, rate), rate / 2, rate, rate);
    mixer.Play(a, true);
    mixer.Play(b, true);
    std::vector<std::int16_t> out(kFrames * 2);
    mixer.Render(out.data(), kFrames);  // warm the working memory
    for (auto _ : state) {
        mixer.Render(out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_MixTwoVoices)->Arg(44100)->Arg(22050);

}  // namespace
