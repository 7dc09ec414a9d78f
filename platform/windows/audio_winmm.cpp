#include "platform/windows/audio_winmm.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

namespace plat {
namespace {

constexpr DWORD kRate = 44100;
constexpr WORD kChannels = 2;
constexpr std::size_t kBlockFrames = 441;  // 10 ms
constexpr std::size_t kBlocks = 3;
// How long the thread waits for a block before it looks at the device
// again, and how many such waits with every block out (none handed back in
// half a second: the device has stopped) before it reopens it.
constexpr DWORD kLookAgainMs = 100;
constexpr int kStalledLooks = 5;

// The open wave output and the thread that feeds it. Destroying it stops the
// thread first, so the mixer it reads outlives every block it renders.
class WaveOutput final : public audio::AudioOutput {
public:
    WaveOutput(std::shared_ptr<audio::Mixer> mixer, const WaveCalls& calls)
        : mixer_(std::move(mixer)), calls_(calls) {}
    ~WaveOutput() override {
        if (thread_.joinable()) {
            stop_ = true;
            ::SetEvent(done_);
            thread_.join();
        }
        CloseDevice();
        if (done_) ::CloseHandle(done_);
    }
    WaveOutput(const WaveOutput&) = delete;
    WaveOutput& operator=(const WaveOutput&) = delete;

    bool Open() {
        done_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!done_) return false;
        for (std::size_t i = 0; i < kBlocks; ++i) samples_[i].assign(kBlockFrames * kChannels, 0);
        if (!OpenDevice()) return false;
        thread_ = std::thread([this] { Feed(); });
        ::SetEvent(done_);
        return true;
    }

private:
    bool OpenDevice() {
        ::WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = kChannels;
        format.nSamplesPerSec = kRate;
        format.wBitsPerSample = 16;
        format.nBlockAlign = kChannels * 2;
        format.nAvgBytesPerSec = kRate * format.nBlockAlign;
        if (calls_.open(&device_, WAVE_MAPPER, &format, DWORD_PTR(done_), 0, CALLBACK_EVENT) != MMSYSERR_NOERROR) {
            device_ = nullptr;
            return false;
        }
        for (std::size_t i = 0; i < kBlocks; ++i) {
            WAVEHDR& h = headers_[i];
            h = WAVEHDR{};
            h.lpData = reinterpret_cast<LPSTR>(samples_[i].data());
            h.dwBufferLength = DWORD(samples_[i].size() * sizeof(std::int16_t));
            if (calls_.prepare(device_, &h, sizeof h) != MMSYSERR_NOERROR) {
                CloseDevice();
                return false;
            }
            // Starts done: the thread fills it first.
            h.dwFlags |= WHDR_DONE;
        }
        return true;
    }

    void CloseDevice() {
        if (!device_) return;
        calls_.reset(device_);
        for (auto& h : headers_)
            if (h.dwFlags & WHDR_PREPARED) calls_.unprepare(device_, &h, sizeof h);
        calls_.close(device_);
        device_ = nullptr;
    }

    // Closes what is left of the device and opens the default one again.
    void Reopen() {
        CloseDevice();
        if (OpenDevice()) {
            said_ = false;
            ::SetEvent(done_);
        } else if (!std::exchange(said_, true)) {
            std::fprintf(stderr, "The sound device is gone: the game runs silently until one is back\n");
            std::fflush(stderr);
        }
    }

    void Feed() {
        int stalled = 0;
        while (!stop_) {
            const bool woke = ::WaitForSingleObject(done_, kLookAgainMs) == WAIT_OBJECT_0;
            if (stop_) break;
            if (!device_) {
                Reopen();
                continue;
            }
            bool refused = false, handedBack = false;
            for (std::size_t i = 0; i < kBlocks && !refused; ++i) {
                WAVEHDR& h = headers_[i];
                if (!(h.dwFlags & WHDR_DONE)) continue;
                handedBack = true;
                mixer_->Render(samples_[i].data(), kBlockFrames);
                h.dwFlags &= ~DWORD(WHDR_DONE);
                if (calls_.write(device_, &h, sizeof h) != MMSYSERR_NOERROR) {
                    h.dwFlags |= WHDR_DONE;
                    refused = true;
                }
            }
            stalled = woke || handedBack ? 0 : stalled + 1;
            if (refused || stalled >= kStalledLooks) {
                stalled = 0;
                Reopen();
            }
        }
    }

    std::shared_ptr<audio::Mixer> mixer_;
    WaveCalls calls_;
    HWAVEOUT device_ = nullptr;
    HANDLE done_ = nullptr;  // signalled by the system when a block is played
    std::array<WAVEHDR, kBlocks> headers_{};
    std::array<std::vector<std::int16_t>, kBlocks> samples_;
    bool said_ = false;  // the loss was said
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

std::unique_ptr<audio::AudioOutput> OpenWaveOutput(std::shared_ptr<audio::Mixer> mixer, const WaveCalls& calls) {
    auto output = std::make_unique<WaveOutput>(std::move(mixer), calls);
    if (!output->Open()) return nullptr;
    return output;
}

HRESULT WaveOutDirectSoundCreate(const GUID*, IDirectSound** out, IUnknown* outer,
                                 std::shared_ptr<audio::Mixer>& mixerOut) {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    if (::waveOutGetNumDevs() == 0) return DSERR_NODRIVER;
    auto mixer = std::make_shared<audio::Mixer>(kRate);
    auto output = OpenWaveOutput(mixer);
    if (!output) return DSERR_NODRIVER;
    mixerOut = mixer;
    audio::DeviceConfig config;
    config.mixer = std::move(mixer);
    config.output = std::move(output);
    *out = audio::NewSoftDevice(std::move(config));
    return DS_OK;
}

}  // namespace plat
