#include "platform/windows/audio_winmm.h"

// windows.h first: mmsystem.h needs its types.
#include <windows.h>
// clang-format off
#include <mmsystem.h>
// clang-format on

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "runtime/audio/audio_device.h"

namespace plat {
namespace {

constexpr DWORD kRate = 44100;
constexpr WORD kChannels = 2;
constexpr std::size_t kBlockFrames = 441;  // 10 ms
constexpr std::size_t kBlocks = 3;

// The open wave output and the thread that feeds it. Destroying it stops the
// thread first, so the mixer it reads outlives every block it renders.
class WaveOutput final : public audio::AudioOutput {
public:
    explicit WaveOutput(std::shared_ptr<audio::Mixer> mixer) : mixer_(std::move(mixer)) {}
    ~WaveOutput() override {
        if (thread_.joinable()) {
            stop_ = true;
            ::SetEvent(done_);
            thread_.join();
        }
        if (device_) {
            ::waveOutReset(device_);
            for (auto& h : headers_)
                if (h.dwFlags & WHDR_PREPARED) ::waveOutUnprepareHeader(device_, &h, sizeof h);
            ::waveOutClose(device_);
        }
        if (done_) ::CloseHandle(done_);
    }
    WaveOutput(const WaveOutput&) = delete;
    WaveOutput& operator=(const WaveOutput&) = delete;

    bool Open() {
        done_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!done_) return false;
        ::WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = kChannels;
        format.nSamplesPerSec = kRate;
        format.wBitsPerSample = 16;
        format.nBlockAlign = kChannels * 2;
        format.nAvgBytesPerSec = kRate * format.nBlockAlign;
        if (::waveOutOpen(&device_, WAVE_MAPPER, &format, DWORD_PTR(done_), 0, CALLBACK_EVENT) !=
            MMSYSERR_NOERROR) {
            device_ = nullptr;
            return false;
        }
        for (std::size_t i = 0; i < kBlocks; ++i) {
            samples_[i].assign(kBlockFrames * kChannels, 0);
            WAVEHDR& h = headers_[i];
            h.lpData = reinterpret_cast<LPSTR>(samples_[i].data());
            h.dwBufferLength = DWORD(samples_[i].size() * sizeof(std::int16_t));
            if (::waveOutPrepareHeader(device_, &h, sizeof h) != MMSYSERR_NOERROR) return false;
            // Starts done: the thread fills it first.
            h.dwFlags |= WHDR_DONE;
        }
        thread_ = std::thread([this] { Feed(); });
        ::SetEvent(done_);
        return true;
    }

private:
    void Feed() {
        while (!stop_) {
            ::WaitForSingleObject(done_, INFINITE);
            if (stop_) break;
            for (std::size_t i = 0; i < kBlocks; ++i) {
                WAVEHDR& h = headers_[i];
                if (!(h.dwFlags & WHDR_DONE)) continue;
                mixer_->Render(samples_[i].data(), kBlockFrames);
                h.dwFlags &= ~DWORD(WHDR_DONE);
                ::waveOutWrite(device_, &h, sizeof h);
            }
        }
    }

    std::shared_ptr<audio::Mixer> mixer_;
    HWAVEOUT device_ = nullptr;
    HANDLE done_ = nullptr;  // signalled by the system when a block is played
    std::array<WAVEHDR, kBlocks> headers_{};
    std::array<std::vector<std::int16_t>, kBlocks> samples_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

HRESULT WaveOutDirectSoundCreate(const GUID*, IDirectSound** out, IUnknown* outer,
                                 std::shared_ptr<audio::Mixer>& mixerOut) {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    if (::waveOutGetNumDevs() == 0) return DSERR_NODRIVER;
    auto mixer = std::make_shared<audio::Mixer>(kRate);
    auto output = std::make_unique<WaveOutput>(mixer);
    if (!output->Open()) return DSERR_NODRIVER;
    mixerOut = mixer;
    audio::DeviceConfig config;
    config.mixer = std::move(mixer);
    config.output = std::move(output);
    *out = audio::NewSoftDevice(std::move(config));
    return DS_OK;
}

}  // namespace plat
