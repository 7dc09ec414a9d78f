// How the audio thread keeps up: opens SDL's output with the game's format
// and buffer size, feeds it from the game's mixer while the main thread
// starts a cue every 14 ms (a busy game), and after SECONDS prints the
// buffers the device would have gone without. SDL keeps two buffers queued,
// so a callback that starts more than two buffers' time after the one
// before it has let the device run dry: one underrun. Also prints the
// longest gap between callbacks and the longest mix.
//
//   audio_load [SECONDS]     (SDL_AUDIODRIVER picks the device; see audio_load.sh)
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "platform/linux/audio_sdl.h"
#include "runtime/audio/audio_mixer.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Watch {
    std::shared_ptr<plat::audio::Mixer> mixer;
    double bufferMs = 0;
    Clock::time_point last{};
    std::atomic<long> callbacks{0};
    std::atomic<long> underruns{0};
    std::atomic<double> longestGapMs{0};
    std::atomic<double> longestMixMs{0};
};

void SDLCALL Callback(void* self, Uint8* stream, int len) {
    auto* w = static_cast<Watch*>(self);
    const auto start = Clock::now();
    if (w->callbacks++ > 0) {
        const double gap = std::chrono::duration<double, std::milli>(start - w->last).count();
        if (gap > 2 * w->bufferMs) ++w->underruns;
        w->longestGapMs = std::max(w->longestGapMs.load(), gap);
    }
    w->last = start;
    w->mixer->Render(reinterpret_cast<std::int16_t*>(stream), std::size_t(len) / 4);
    const double mix = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    w->longestMixMs = std::max(w->longestMixMs.load(), mix);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "audio_load: %s\n", SDL_GetError());
        return 1;
    }
    Watch watch;
    watch.mixer = std::make_shared<plat::audio::Mixer>(std::uint32_t(plat::SdlOutputRate()));
    watch.bufferMs = 1000.0 * plat::SdlBufferFrames() / plat::SdlOutputRate();
    SDL_AudioSpec want{}, have{};
    want.freq = plat::SdlOutputRate();
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = Uint16(plat::SdlBufferFrames());
    want.callback = &Callback;
    want.userdata = &watch;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        std::fprintf(stderr, "audio_load: %s\n", SDL_GetError());
        return 1;
    }
    // A cue of a fifth of a second, restarted every 14 ms on one of two voices.
    auto samples = std::make_shared<plat::audio::SharedSamples>();
    auto data = std::make_shared<plat::audio::SampleData>();
    data->rate = std::uint32_t(plat::SdlOutputRate());
    data->frames = data->rate / 5;
    for (std::uint32_t i = 0; i < data->frames; ++i)
        data->samples.insert(data->samples.end(), {std::int16_t(i * 97), std::int16_t(i * 89)});
    samples->data = data;
    std::vector<std::shared_ptr<plat::audio::Voice>> voices;
    for (int v = 0; v < 2; ++v)
        voices.push_back(watch.mixer->NewVoice(samples, data->frames, data->rate, data->rate));

    SDL_PauseAudioDevice(device, 0);
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    for (long frame = 0; Clock::now() < end; ++frame) {
        auto& voice = voices[std::size_t(frame % 2)];
        watch.mixer->Stop(*voice);
        watch.mixer->Play(voice, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(14));
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    std::printf(
        "driver %s, %d-frame buffers (%.1f ms), %d s: %ld callbacks, %ld underruns, longest gap %.1f ms, "
        "longest mix %.2f ms\n",
        driver ? driver : "?", plat::SdlBufferFrames(), watch.bufferMs, seconds, watch.callbacks.load(),
        watch.underruns.load(), watch.longestGapMs.load(), watch.longestMixMs.load());
    SDL_CloseAudioDevice(device);
    SDL_Quit();
    return 0;
}
