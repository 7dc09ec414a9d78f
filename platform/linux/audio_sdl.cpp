#include "platform/linux/audio_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <vector>

#include "platform/linux/alsa_messages.h"
#include "runtime/audio/audio_device.h"

namespace plat {
namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
// 5.8 ms a buffer: a cue is in the next buffer after its Play, and a sound
// card plays it after the two it holds queued, 18 ms at most (at 1024 frames
// it took 50-70 ms). tools/perf/cue_delay measures the first part,
// tools/perf/audio_load whether the audio thread keeps up under load.
constexpr Uint16 kFramesPerCallback = 256;
// About 47 s of output. SDL's converter runs up front, at start-up, where a
// buffer of the device's largest size would take seconds; longer buffers keep
// their own rate and the mixer resamples them as they play.
constexpr std::uint64_t kMaxSdlConvertedFrames = std::uint64_t{1} << 21;

// The open output device; closing it waits for a running callback, so the
// mixer it reads outlives every callback.
class SdlOutput final : public audio::AudioOutput {
public:
    explicit SdlOutput(std::shared_ptr<audio::Mixer> mixer) : mixer_(std::move(mixer)) {}
    ~SdlOutput() override {
        if (device_ != 0) SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    SdlOutput(const SdlOutput&) = delete;
    SdlOutput& operator=(const SdlOutput&) = delete;

    bool Open() {
        SDL_AudioSpec want{};
        want.freq = kRate;
        want.format = AUDIO_S16SYS;
        want.channels = kChannels;
        want.samples = kFramesPerCallback;
        want.callback = &SdlOutput::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to the hardware for us, so the
        // callback always sees exactly the format the mixer writes.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) return false;
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

private:
    static void SDLCALL Callback(void* self, Uint8* stream, int len) {
        auto* out = static_cast<SdlOutput*>(self);
        out->mixer_->Render(reinterpret_cast<std::int16_t*>(stream),
                            static_cast<std::size_t>(len) / (kChannels * sizeof(std::int16_t)));
    }

    std::shared_ptr<audio::Mixer> mixer_;
    SDL_AudioDeviceID device_ = 0;
};

// Converts a piece at a time, so that the work costs memory in proportion to
// the output only. Null when SDL cannot do it.
std::shared_ptr<const audio::SampleData> StreamThroughSdl(const WAVEFORMATEX& f,
                                                          std::span<const std::uint8_t> bytes,
                                                          std::uint64_t outFrames) {
    const SDL_AudioFormat from = f.wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    const std::unique_ptr<SDL_AudioStream, decltype(&SDL_FreeAudioStream)> stream(
        SDL_NewAudioStream(from, static_cast<Uint8>(f.nChannels), static_cast<int>(f.nSamplesPerSec), AUDIO_S16SYS,
                           kChannels, kRate),
        &SDL_FreeAudioStream);
    if (!stream) return nullptr;
    auto data = std::make_shared<audio::SampleData>();
    data->rate = kRate;
    const std::size_t wanted = outFrames * kChannels;
    data->samples.reserve(wanted);
    std::array<std::int16_t, 4096> piece;
    const auto drain = [&] {
        int got;
        while ((got = SDL_AudioStreamGet(stream.get(), piece.data(), sizeof piece)) > 0) {
            const std::size_t n = std::min(got / sizeof piece[0], wanted - data->samples.size());
            data->samples.insert(data->samples.end(), piece.begin(),
                                 piece.begin() + static_cast<std::ptrdiff_t>(n));
        }
        return got == 0;
    };
    const auto put = [&](const std::uint8_t* at, std::size_t n) {
        return SDL_AudioStreamPut(stream.get(), at, static_cast<int>(n)) == 0 && drain();
    };
    constexpr std::size_t kPieceBytes = 1 << 16;
    for (std::size_t at = 0; at < bytes.size(); at += kPieceBytes)
        if (!put(bytes.data() + at, std::min(kPieceBytes, bytes.size() - at))) return nullptr;
    // The resampler keeps back its last few hundred input frames until more
    // follow (a flush lets them go only in some cases): silence follows, and
    // what it adds beyond the converted length is dropped.
    std::array<std::uint8_t, 1 << 14> silence;
    silence.fill(f.wBitsPerSample == 8 ? 0x80 : 0x00);
    if (!put(silence.data(), silence.size()) || SDL_AudioStreamFlush(stream.get()) != 0 || !drain())
        return nullptr;
    data->frames = static_cast<std::uint32_t>(data->samples.size() / kChannels);
    return data;
}

}  // namespace

int SdlOutputRate() { return kRate; }
int SdlBufferFrames() { return kFramesPerCallback; }

std::shared_ptr<const audio::SampleData> ConvertForSdlOutput(const WAVEFORMATEX& f,
                                                             std::span<const std::uint8_t> bytes) {
    const std::uint64_t frames = bytes.size() / f.nBlockAlign;
    const std::uint64_t outFrames = (frames * kRate + f.nSamplesPerSec - 1) / f.nSamplesPerSec;
    const bool deviceFormat = f.nSamplesPerSec == kRate && f.nChannels == kChannels && f.wBitsPerSample == 16;
    if (frames != 0 && !deviceFormat && outFrames <= kMaxSdlConvertedFrames)
        if (auto data = StreamThroughSdl(f, bytes.first(frames * f.nBlockAlign), outFrames)) return data;
    return audio::ConvertToStereo16(f, bytes);
}

HRESULT SdlDirectSoundCreate(const GUID* guid, IDirectSound** out, IUnknown* outer) {
    std::shared_ptr<audio::Mixer> mixer;
    return SdlDirectSoundCreateWithMixer(guid, out, outer, mixer);
}

HRESULT SdlDirectSoundCreateWithMixer(const GUID*, IDirectSound** out, IUnknown* outer,
                                      std::shared_ptr<audio::Mixer>& mixerOut) {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    SilenceAlsaMessages();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return DSERR_NODRIVER;
    auto mixer = std::make_shared<audio::Mixer>(kRate);
    // From here the output object owns the subsystem reference.
    auto output = std::make_unique<SdlOutput>(mixer);
    if (!output->Open()) return DSERR_NODRIVER;
    mixerOut = mixer;
    audio::DeviceConfig config;
    config.mixer = std::move(mixer);
    config.convert = &ConvertForSdlOutput;
    config.output = std::move(output);
    *out = audio::NewSoftDevice(std::move(config));
    return DS_OK;
}

}  // namespace plat
