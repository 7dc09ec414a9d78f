/*
 * Converts PCM buffers to 16-bit stereo and mixes the playing voices. Render copies voice state
 * under the mutex, sums the voices without it, then takes it again to write the new positions
 * back. Play, Stop, SetFrequency and SetPosition bump a voice's generation, so Render can tell
 * that its copy is outdated and discard its result. Positions count frames of the converted data,
 * which may differ in number from the buffer's own, so SetPosition and GetStatus scale between the
 * two.
 */
#include "runtime/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plat::audio {

std::shared_ptr<const SampleData> ConvertToStereo16(const WAVEFORMATEX& format,
                                                    std::span<const std::uint8_t> bytes) {
    auto data = std::make_shared<SampleData>();
    data->rate = format.nSamplesPerSec;
    const std::size_t channels = format.nChannels == 2 ? 2 : 1;
    const std::size_t width = format.wBitsPerSample == 8 ? 1 : 2;
    // The division drops an incomplete last frame: 10 bytes of 16-bit stereo make 2 frames and the
    // last 2 bytes are ignored.
    const std::size_t frames = bytes.size() / (channels * width);
    data->frames = static_cast<std::uint32_t>(frames);
    data->samples.resize(frames * 2);
    std::int16_t* out = data->samples.data();
    const std::uint8_t* in = bytes.data();
    for (std::size_t f = 0; f < frames; ++f) {
        std::int16_t s[2];
        for (std::size_t c = 0; c < channels; ++c) {
            const std::uint8_t* p = in + (f * channels + c) * width;
            // Unsigned 8-bit samples are centred on 128, so 0, 128 and 255 become -32768, 0 and
            // 32512. 16-bit samples are built low byte first, which needs no alignment.
            s[c] = width == 1 ? static_cast<std::int16_t>((p[0] - 128) * 256)
                              : static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
        }
        out[2 * f] = s[0];
        out[2 * f + 1] = channels == 2 ? s[1] : s[0];
    }
    return data;
}

namespace {

// One whole frame in 32.32 fixed point. A step of this size moves exactly one data frame per
// output frame.
constexpr std::uint64_t kOne = std::uint64_t{1} << 32;

// acc[k] += src[k] for n samples: the voice that needs no resampling.
void AddSamples(std::int32_t* acc, const std::int16_t* src, std::size_t n) {
    std::size_t k = 0;
#if defined(__SSE2__)
    // Eight samples a pass, with unaligned loads and stores. The loop after it takes the
    // remainder, or everything where SSE2 is absent.
    for (; k + 8 <= n; k += 8) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
        // Each int16 into the high half of an int32, then shifted down with its sign.
        const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(s, s), 16);
        const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(s, s), 16);
        auto* a = reinterpret_cast<__m128i*>(acc + k);
        _mm_storeu_si128(a, _mm_add_epi32(_mm_loadu_si128(a), lo));
        _mm_storeu_si128(a + 1, _mm_add_epi32(_mm_loadu_si128(a + 1), hi));
    }
#endif
    for (; k < n; ++k) acc[k] += src[k];
}

}  // namespace

bool MixVoice(const SampleData& data, std::uint64_t& pos, std::uint64_t step, bool looping, std::int32_t* acc,
              std::size_t frames) {
    const std::uint64_t n = data.frames;
    // Nothing to play, or a step that would never advance: reported as ended, so Render stops the
    // voice.
    if (n == 0 || step == 0) return false;
    const std::uint64_t end = n << 32;
    const std::uint64_t lastFrame = (n - 1) << 32;
    const std::int16_t* s = data.samples.empty() ? nullptr : data.samples.data();
    std::size_t i = 0;
    while (i < frames) {
        if (pos >= end) {
            if (!looping) return false;
            // A remainder rather than one subtraction, because a large step over a short loop can
            // pass the end several times.
            pos %= end;
        }
        // The run counts the steps that start before the last frame, rounded up. With the last
        // frame at 3.0, pos 0.5 and step 1.0 it is 3 long: 0.5, 1.5 and 2.5.
        if (pos < lastFrame) {
            // Every frame of this run has both neighbours inside the data.
            std::size_t run =
                static_cast<std::size_t>(std::min<std::uint64_t>((lastFrame - pos + step - 1) / step, frames - i));
            // Silent data adds nothing but still moves pos below, so a buffer that was never
            // written lasts its full length.
            if (s) {
                std::int32_t* a = acc + 2 * i;
                // On a whole frame with a unit step every interpolation weight is zero, so a plain
                // add gives the same result.
                if (step == kOne && (pos & (kOne - 1)) == 0) {
                    AddSamples(a, s + 2 * (pos >> 32), 2 * run);
                } else {
                    std::uint64_t p = pos;
                    for (std::size_t k = 0; k < run; ++k, p += step) {
                        const std::int16_t* f = s + 2 * (p >> 32);
                        // 15 fraction bits keep the product inside int32.
                        const std::int32_t w = static_cast<std::int32_t>((p >> 17) & 0x7FFF);
                        // The largest difference, 65535, times the largest weight, 32767, is
                        // 2147385345, just under the int32 limit. Halfway between 100 and 200 the
                        // weight is 16384 and 150 is added.
                        a[2 * k] += f[0] + (((f[2] - f[0]) * w) >> 15);
                        a[2 * k + 1] += f[1] + (((f[3] - f[1]) * w) >> 15);
                    }
                }
            }
            pos += run * step;
            i += run;
        } else {
            // The last frame leans towards the first when looping, else holds.
            if (s) {
                const std::int16_t* f = s + 2 * (n - 1);
                const std::int16_t* g = looping ? s : f;
                const std::int32_t w = static_cast<std::int32_t>((pos >> 17) & 0x7FFF);
                acc[2 * i] += f[0] + (((g[0] - f[0]) * w) >> 15);
                acc[2 * i + 1] += f[1] + (((g[1] - f[1]) * w) >> 15);
            }
            pos += step;
            ++i;
        }
    }
    // Checked again because the last output frame may have used up the data: a one-shot then ends
    // in this call, not the next, and a loop leaves with pos below end.
    if (pos >= end) {
        if (!looping) return false;
        pos %= end;
    }
    return true;
}

void ClipToInt16(const std::int32_t* acc, std::int16_t* out, std::size_t samples) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // packs saturates exactly as the clamp below does.
    for (; i + 8 <= samples; i += 8) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(lo, hi));
    }
#endif
    for (; i < samples; ++i) out[i] = static_cast<std::int16_t>(std::clamp(acc[i], -32768, 32767));
}

Mixer::Mixer(std::uint32_t deviceRate) : deviceRate_(deviceRate) {
    // Room for every voice a game plays at once, so that starting a sound
    // never allocates on the game thread nor under the lock the mixer takes.
    playing_.reserve(kVoicesReserved);
    snapshots_.reserve(kVoicesReserved);
}

std::shared_ptr<Voice> Mixer::NewVoice(std::shared_ptr<SharedSamples> samples, std::uint32_t sourceFrames,
                                       std::uint32_t nominalRate, std::uint32_t frequency) {
    // No lock is needed, as no other thread can know the voice yet. It starts at position 0,
    // stopped and unlisted.
    auto voice = std::make_shared<Voice>();
    voice->samples = std::move(samples);
    voice->sourceFrames = sourceFrames;
    voice->nominalRate = nominalRate;
    voice->frequency = frequency;
    return voice;
}

void Mixer::SetSamples(SharedSamples& shared, std::shared_ptr<const SampleData> data) {
    {
        std::lock_guard lock(mutex_);
        // Voices sharing these samples pick up the new data at the next Render. One already mixing
        // finishes with the old data it holds.
        shared.data.swap(data);
    }
    // The old samples (now in `data`) are let go outside the lock.
}

void Mixer::Play(const std::shared_ptr<Voice>& voice, bool looping) {
    std::lock_guard lock(mutex_);
    voice->playing = true;
    voice->looping = looping;
    ++voice->generation;
    // A voice that is already listed must not be added again, or it would be mixed twice. The
    // position is left alone, so Play resumes where the voice stood.
    if (!voice->listed) {
        playing_.push_back(voice);
        voice->listed = true;
    }
}

// Call with mutex_ held. The last entry fills the gap, since the order of the list does not affect
// the sum.
void Mixer::Unlist(Voice& voice) {
    if (!voice.listed) return;
    voice.listed = false;
    auto it = std::find_if(playing_.begin(), playing_.end(), [&](const auto& v) { return v.get() == &voice; });
    if (it != playing_.end()) {
        *it = std::move(playing_.back());
        playing_.pop_back();
    }
}

void Mixer::Stop(Voice& voice) {
    std::lock_guard lock(mutex_);
    voice.playing = false;
    // Without this, a Render in progress would write its later position over the one the voice was
    // stopped at.
    ++voice.generation;
    Unlist(voice);
}

void Mixer::SetFrequency(Voice& voice, std::uint32_t hz) {
    std::lock_guard lock(mutex_);
    voice.frequency = hz;
    ++voice.generation;
}

void Mixer::SetPosition(Voice& voice, std::uint32_t sourceFrame) {
    std::lock_guard lock(mutex_);
    const SampleData* data = voice.samples->data.get();
    std::uint64_t frame = sourceFrame;
    // If 1000 source frames became 2000 data frames, frame 250 is stored as 500. The 64-bit
    // product cannot overflow.
    if (data && voice.sourceFrames != 0 && data->frames != voice.sourceFrames)
        frame = frame * data->frames / voice.sourceFrames;
    voice.pos = frame << 32;
    ++voice.generation;
}

Mixer::Status Mixer::GetStatus(const Voice& voice) const {
    std::lock_guard lock(mutex_);
    const SampleData* data = voice.samples->data.get();
    std::uint64_t frame = voice.pos >> 32;
    if (data && data->frames != 0 && data->frames != voice.sourceFrames)
        frame = frame * voice.sourceFrames / data->frames;
    // Keeps the reported frame inside the buffer, at most sourceFrames - 1.
    if (voice.sourceFrames != 0) frame = std::min<std::uint64_t>(frame, voice.sourceFrames - 1);
    return {voice.playing, voice.looping, static_cast<std::uint32_t>(frame)};
}

// Needs a nonzero nominalRate, which Render checks first. Data at 22050 played at its nominal
// 22050 on a 44100 device gives a step of 0.5, and doubling the frequency gives 1.0.
std::uint64_t Mixer::StepOf(const Voice& voice, const SampleData& data) const {
    // Source frames per second, carried over into the frames the data holds.
    const double step =
        static_cast<double>(voice.frequency) * data.rate / (static_cast<double>(voice.nominalRate) * deviceRate_);
    return static_cast<std::uint64_t>(std::llround(step * static_cast<double>(kOne)));
}

void Mixer::Render(std::int16_t* out, std::size_t frames) {
    {
        std::lock_guard lock(mutex_);
        snapshots_.clear();
        snapshots_.reserve(playing_.size());
        for (const auto& v : playing_) {
            // A skipped voice stays listed and keeps its position, so it is heard once it has
            // samples.
            if (!v->playing || !v->samples->data || v->nominalRate == 0) continue;
            const auto& data = v->samples->data;
            // The copied references keep the voice and its samples alive while they are mixed
            // without the lock.
            snapshots_.push_back({v, data, v->pos, StepOf(*v, *data), v->generation, v->looping, true});
        }
    }
    // The accumulator only grows, so just the part in use is cleared. Its 32-bit sums have room
    // for 65536 voices at full scale.
    if (accumulator_.size() < frames * 2) accumulator_.resize(frames * 2);
    std::fill_n(accumulator_.begin(), frames * 2, 0);
    for (auto& s : snapshots_)
        s.playing = MixVoice(*s.data, s.pos, s.step, s.looping, accumulator_.data(), frames);
    {
        std::lock_guard lock(mutex_);
        for (auto& s : snapshots_) {
            Voice& v = *s.voice;
            // A voice the game touched meanwhile keeps the game's word.
            if (v.generation != s.generation) continue;
            if (s.playing) {
                v.pos = s.pos;
            } else {
                // Ran off its end: stopped, rewound for the next Play.
                v.pos = 0;
                v.playing = false;
                Unlist(v);
            }
        }
    }
    // Muted, the voices played on unheard: the output alone is silenced.
    if (muted_.load(std::memory_order_relaxed))
        std::fill_n(out, frames * 2, std::int16_t{0});
    else
        ClipToInt16(accumulator_.data(), out, frames * 2);
    // References are dropped outside the lock; a buffer released while it was
    // being mixed is freed here, after the mixer is done with it.
    snapshots_.clear();
    {
        // Counted after the voices and `out` are final, so whoever sees the new count also sees
        // the finished state.
        std::lock_guard lock(renderedMutex_);
        ++rendered_;
    }
    renderedChanged_.notify_all();
}

std::uint64_t Mixer::Rendered() const {
    std::lock_guard lock(renderedMutex_);
    return rendered_;
}

bool Mixer::WaitForRenderAfter(std::uint64_t seen, std::chrono::milliseconds guard) const {
    std::unique_lock lock(renderedMutex_);
    // The condition is tested before sleeping, so a Render that ended between reading the count
    // and this call is not missed: with seen 4 and a count of 5 it returns true at once.
    return renderedChanged_.wait_for(lock, guard, [&] { return rendered_ > seen; });
}

}  // namespace plat::audio
