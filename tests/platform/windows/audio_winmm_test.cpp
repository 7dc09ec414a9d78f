// The wave output when the device goes away: a fake device that plays each
// block at once, then starts refusing them, as a device does when headphones
// are pulled or a USB card is gone. The feeder reopens the default device
// and goes on; where none opens it stays silent and still stops at once.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/windows/audio_winmm.h"

namespace {

// One fake device at a time: its state is the test's, the calls are plain
// functions as winmm's are.
struct FakeDevice {
    static inline std::mutex m;
    static inline std::condition_variable changed;
    static inline int tries = 0;          // opens asked for
    static inline int opens = 0;          // devices opened so far
    static inline int opensAllowed = 0;   // opens that succeed
    static inline int accepted = 0;       // blocks the first device takes before refusing
    static inline int writesOnLater = 0;  // blocks taken by a device opened again
    static inline HANDLE event = nullptr;

    static void Start(int accept, int allowed) {
        std::lock_guard lock(m);
        opens = tries = 0;
        opensAllowed = allowed;
        accepted = accept;
        writesOnLater = 0;
    }

    static MMRESULT Open(LPHWAVEOUT out, UINT, LPCWAVEFORMATEX, DWORD_PTR callback, DWORD_PTR, DWORD) {
        std::lock_guard lock(m);
        ++tries;
        changed.notify_all();
        if (opens >= opensAllowed) return MMSYSERR_NODRIVER;
        *out = HWAVEOUT(std::uintptr_t(++opens));
        event = HANDLE(callback);
        changed.notify_all();
        return MMSYSERR_NOERROR;
    }
    static MMRESULT Prepare(HWAVEOUT, LPWAVEHDR h, UINT) {
        h->dwFlags |= WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }
    static MMRESULT Unprepare(HWAVEOUT, LPWAVEHDR h, UINT) {
        h->dwFlags &= ~DWORD(WHDR_PREPARED);
        return MMSYSERR_NOERROR;
    }
    // The first device plays what it takes at once, then refuses; a device
    // opened again takes its blocks and keeps them (it plays slowly).
    static MMRESULT Write(HWAVEOUT device, LPWAVEHDR h, UINT) {
        std::lock_guard lock(m);
        if (std::uintptr_t(device) > 1) {
            ++writesOnLater;
            changed.notify_all();
            return MMSYSERR_NOERROR;
        }
        if (accepted == 0) return MMSYSERR_NODRIVER;
        --accepted;
        h->dwFlags |= WHDR_DONE;
        ::SetEvent(event);
        return MMSYSERR_NOERROR;
    }
    static MMRESULT Reset(HWAVEOUT) { return MMSYSERR_NOERROR; }
    static MMRESULT Close(HWAVEOUT) { return MMSYSERR_NOERROR; }

    static constexpr plat::WaveCalls kCalls{Open, Prepare, Unprepare, Write, Reset, Close};

    // Waits for `what` (a guard against a hang, not a measure of time).
    template <class F>
    static bool Until(F what) {
        std::unique_lock lock(m);
        return changed.wait_for(lock, std::chrono::seconds(20), what);
    }
};

TEST(WaveOutputTest, ADeviceThatStartsRefusingIsOpenedAgainAndFed) {
    FakeDevice::Start(/*accept=*/10, /*allowed=*/2);
    auto output = plat::OpenWaveOutput(std::make_shared<plat::audio::Mixer>(44100), FakeDevice::kCalls);
    ASSERT_TRUE(output);
    EXPECT_TRUE(FakeDevice::Until([] { return FakeDevice::writesOnLater >= 3; }))
        << "every block goes to the device opened again";
    std::lock_guard lock(FakeDevice::m);
    EXPECT_EQ(FakeDevice::opens, 2);
}

TEST(WaveOutputTest, WithNoDeviceToOpenAgainItRunsSilentAndSaysSoOnce) {
    FakeDevice::Start(/*accept=*/4, /*allowed=*/1);
    testing::internal::CaptureStderr();
    auto output = plat::OpenWaveOutput(std::make_shared<plat::audio::Mixer>(44100), FakeDevice::kCalls);
    ASSERT_TRUE(output);
    // The refusal was seen, and a new device looked for again and again.
    EXPECT_TRUE(FakeDevice::Until([] { return FakeDevice::tries >= 4; }));
    output.reset();  // returns: the thread waits for nothing for ever
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The sound device is gone: the game runs silently until one is back\n");
}

TEST(WaveOutputTest, NoDeviceAtFirstIsNoOutput) {
    FakeDevice::Start(0, 0);
    EXPECT_FALSE(plat::OpenWaveOutput(std::make_shared<plat::audio::Mixer>(44100), FakeDevice::kCalls));
}

}  // namespace
