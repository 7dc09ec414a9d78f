// The software mixer behind every audio device: voices (playing buffers) are
// summed into a wide accumulator and clipped once to 16-bit stereo.
//
// Threads: the game thread starts, stops and positions voices; the output
// thread calls Render. Both meet only under one mutex that is held for copies
// of a few words, never while samples are mixed, so a game call waits at most
// for another state change, and the output keeps playing while the game
// thread is blocked elsewhere.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "runtime/audio/dsound.h"

namespace plat::audio {

// Samples as the mixer reads them: interleaved stereo int16 frames sampled at
// `rate`. Empty `samples` with `frames` > 0 is silence of that length (a
// buffer that was never written).
struct SampleData {
    std::vector<std::int16_t> samples;
    std::uint32_t frames = 0;
    std::uint32_t rate = 0;
};

// Turns a buffer's bytes, in its own PCM format, into what the mixer reads.
using SampleConverter = std::function<std::shared_ptr<const SampleData>(const WAVEFORMATEX& format,
                                                                        std::span<const std::uint8_t> bytes)>;

// 8-bit unsigned or 16-bit signed, mono or stereo, to 16-bit stereo at the
// format's own rate (the voice's step then does the rate conversion).
std::shared_ptr<const SampleData> ConvertToStereo16(const WAVEFORMATEX& format,
                                                    std::span<const std::uint8_t> bytes);

// The samples of one buffer and all its duplicates. `data` is swapped whole
// when the buffer is rewritten; the mixer takes its own reference before
// reading, so a swap never pulls samples from under it.
struct SharedSamples {
    std::shared_ptr<const SampleData> data;  // guarded by the mixer's mutex
};

// The play state of one buffer. Fields are guarded by the mixer's mutex.
struct Voice {
    std::shared_ptr<SharedSamples> samples;
    std::uint32_t sourceFrames = 0;  // frames in the buffer's own format
    std::uint32_t nominalRate = 0;   // the buffer format's rate
    std::uint32_t frequency = 0;     // the rate it plays at
    std::uint64_t pos = 0;           // 32.32 fixed point, in frames of `samples->data`
    bool playing = false;
    bool looping = false;
    bool listed = false;           // in the mixer's list of playing voices
    std::uint64_t generation = 0;  // bumped by every game-side change
};

class Mixer {
public:
    explicit Mixer(std::uint32_t deviceRate);
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    std::uint32_t Rate() const { return deviceRate_; }

    // Game side.
    std::shared_ptr<Voice> NewVoice(std::shared_ptr<SharedSamples> samples, std::uint32_t sourceFrames,
                                    std::uint32_t nominalRate, std::uint32_t frequency);
    void SetSamples(SharedSamples& shared, std::shared_ptr<const SampleData> data);
    void Play(const std::shared_ptr<Voice>& voice, bool looping);
    // Stops and forgets the voice; the position stays where it was.
    void Stop(Voice& voice);
    void SetFrequency(Voice& voice, std::uint32_t hz);
    // Positions are in frames of the buffer's own format.
    void SetPosition(Voice& voice, std::uint32_t sourceFrame);
    struct Status {
        bool playing;
        bool looping;
        std::uint32_t sourceFrame;
    };
    Status GetStatus(const Voice& voice) const;
    // The output's gain: all or nothing. Voices play, stop and move exactly
    // as they would; only what reaches the output is silence. Any thread.
    void SetMuted(bool muted) { muted_.store(muted, std::memory_order_relaxed); }
    bool Muted() const { return muted_.load(std::memory_order_relaxed); }

    // Output side: mixes `frames` stereo frames into `out`. One caller at a
    // time (the output thread, or a test standing in for it).
    void Render(std::int16_t* out, std::size_t frames);

    // For whoever must see what the output thread did (a test waiting for a
    // sound to be played out): how many Render calls have ended, and a wait
    // until that count passes `seen`. A voice's state changes only in a
    // Render, so a condition checked after each one is never missed. The wait
    // gives up (false) after `guard`, for an output that stopped.
    std::uint64_t Rendered() const;
    bool WaitForRenderAfter(std::uint64_t seen, std::chrono::milliseconds guard) const;

private:
    struct Snapshot {
        std::shared_ptr<Voice> voice;
        std::shared_ptr<const SampleData> data;
        std::uint64_t pos;
        std::uint64_t step;
        std::uint64_t generation;
        bool looping;
        bool playing;
    };

    std::uint64_t StepOf(const Voice& voice, const SampleData& data) const;
    void Unlist(Voice& voice);

    const std::uint32_t deviceRate_;
    std::atomic<bool> muted_{false};
    mutable std::mutex mutex_;
    static constexpr std::size_t kVoicesReserved = 64;
    std::vector<std::shared_ptr<Voice>> playing_;  // guarded by mutex_
    // Render's own working memory, reused from call to call.
    std::vector<Snapshot> snapshots_;
    std::vector<std::int32_t> accumulator_;
    mutable std::mutex renderedMutex_;
    mutable std::condition_variable renderedChanged_;
    std::uint64_t rendered_ = 0;  // guarded by renderedMutex_
};

// Adds one voice to a stereo accumulator, advancing `pos` by `step` per
// frame with linear interpolation between neighbouring frames (a unit step
// copies samples exactly). Returns false once a one-shot voice has run past
// its last frame.
bool MixVoice(const SampleData& data, std::uint64_t& pos, std::uint64_t step, bool looping, std::int32_t* acc,
              std::size_t frames);

// Saturates the accumulator into 16-bit samples.
void ClipToInt16(const std::int32_t* acc, std::int16_t* out, std::size_t samples);

}  // namespace plat::audio
