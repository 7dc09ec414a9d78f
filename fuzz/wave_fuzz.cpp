// A WAVE file of any bytes through the sound component as the game loads and
// plays it: the chunk walk, the device's checks of format and size, the
// conversion to the output (SDL's converter, as on the desktop, and the
// silent device's own), then a few blocks of mixing. Buffers are capped at
// the size of a sound effect (CappedDevice).
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz/fuzz_target.h"
#include "platform/linux/audio_sdl.h"
#include "runtime/audio/audio_device.h"
#include "sound/ddsd.h"

namespace {

namespace audio = plat::audio;

// The component reads waves from files: this one lives in memory, reached
// by its path in /proc. A disk file truncated and written for every input
// made the disk the fuzzer's bottleneck.
struct WaveFile {
    int fd = ::memfd_create("pikotama-fuzz-wave", 0);
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    ~WaveFile() { ::close(fd); }
    void Hold(const std::uint8_t* data, std::size_t size) const {
        fuzz::Require(fd >= 0 && ::ftruncate(fd, 0) == 0);
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::pwrite(fd, data + done, size - done, off_t(done));
            fuzz::Require(n > 0);
            done += std::size_t(n);
        }
    }
};

constexpr std::uint32_t kOutputRate = 44100;

// The device the game gets, except that it refuses, as it refuses any buffer
// beyond its limit, a buffer holding more than 1.5 s at the output's rate.
// Filling and converting the largest buffer the device takes costs seconds,
// and an input declaring one would hold the fuzzer at a few runs a second;
// that case is the unit tests'.
class CappedDevice final : public plat::IDirectSound {
public:
    static constexpr std::uint64_t kMaxOutputFrames = 1 << 16;

    explicit CappedDevice(plat::IDirectSound* device) : device_(device) {}

    plat::HRESULT QueryInterface(plat::REFIID iid, void** out) override {
        return device_->QueryInterface(iid, out);
    }
    plat::ULONG AddRef() override { return ++refs_; }
    plat::ULONG Release() override {
        if (--refs_ != 0) return refs_;
        device_->Release();
        delete this;
        return 0;
    }
    plat::HRESULT CreateSoundBuffer(const plat::DSBUFFERDESC* desc, plat::IDirectSoundBuffer** out,
                                    plat::IUnknown* outer) override {
        if (desc && desc->lpwfxFormat && OutputFrames(*desc) > kMaxOutputFrames) {
            if (out) *out = nullptr;
            return plat::DSERR_OUTOFMEMORY;
        }
        return device_->CreateSoundBuffer(desc, out, outer);
    }
    plat::HRESULT DuplicateSoundBuffer(plat::IDirectSoundBuffer* original,
                                       plat::IDirectSoundBuffer** out) override {
        return device_->DuplicateSoundBuffer(original, out);
    }
    plat::HRESULT SetCooperativeLevel(void* window, plat::DWORD level) override {
        return device_->SetCooperativeLevel(window, level);
    }

private:
    ~CappedDevice() override = default;

    // What the buffer would hold once converted to the output's rate.
    static std::uint64_t OutputFrames(const plat::DSBUFFERDESC& desc) {
        const plat::WAVEFORMATEX& f = *desc.lpwfxFormat;
        const std::uint64_t frames = desc.dwBufferBytes / std::max<std::uint64_t>(f.nBlockAlign, 1);
        return frames * kOutputRate / std::max<std::uint64_t>(f.nSamplesPerSec, 1);
    }

    plat::IDirectSound* device_;
    plat::ULONG refs_ = 1;
};

void LoadAndPlay(const std::string& path, const audio::SampleConverter& convert) {
    const auto mixer = std::make_shared<audio::Mixer>(kOutputRate);
    const auto open = [&](const plat::GUID*, plat::IDirectSound** out, plat::IUnknown*) {
        audio::DeviceConfig config;
        config.mixer = mixer;
        config.convert = convert;
        *out = new CappedDevice(audio::NewSoftDevice(std::move(config)));
        return plat::DS_OK;
    };
    sound::TDDSD ddsd(nullptr, open, std::filesystem::temp_directory_path().string());
    ddsd.SetDebugOption(0);  // failures are silent; nothing is logged or raised
    ddsd.ChannelCount = 1;
    ddsd.Loaded();
    sound::TDDSDWaveData wave(ddsd, path);
    ddsd.Channel(0)->setWaveData(&wave);
    ddsd.Channel(0)->Play();
    std::array<std::int16_t, 2 * 1024> block;
    for (int i = 0; i < 3; ++i) mixer->Render(block.data(), block.size() / 2);
    ddsd.Channel(0)->setWaveData(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const WaveFile file;
    file.Hold(data, size);
    LoadAndPlay(file.path, &plat::ConvertForSdlOutput);
    LoadAndPlay(file.path, {});
    return 0;
}
