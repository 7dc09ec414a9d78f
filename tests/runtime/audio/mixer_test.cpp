// Mixing: sums and clipping, playing once, looping, stopping and restarting,
// resampling, and buffers released while the output thread mixes them.
#include <atomic>
#include <chrono>
#include <thread>

#include "runtime/audio/audio_mixer.h"
#include "tests/support/audio_fixture.h"

namespace audio_test {
namespace {

std::shared_ptr<audio::SharedSamples> Constant(std::int16_t left, std::int16_t right, std::uint32_t frames) {
    auto data = std::make_shared<audio::SampleData>();
    data->frames = frames;
    data->rate = 44100;
    // Sized once and written in place: GCC 12 at -O3 takes an insert of an
    // initializer list at the end for an overflow (-Wstringop-overflow).
    data->samples.resize(std::size_t(frames) * 2);
    for (std::uint32_t i = 0; i < frames; ++i) {
        data->samples[2 * std::size_t(i)] = left;
        data->samples[2 * std::size_t(i) + 1] = right;
    }
    auto shared = std::make_shared<audio::SharedSamples>();
    shared->data = std::move(data);
    return shared;
}

TEST(Mixer, TwoVoicesSumWideAndClipOnce) {
    struct {
        std::int16_t a, b, c;  // three voices; each plays -v/2 on the right
        std::int16_t left;
    } cases[] = {
        {1000, 2000, 0, 3000},
        {30000, 10000, 0, 32767},
        {-30000, -10000, 0, -32768},
        {32767, -32768, 0, -1},
        // Saturating after every voice would lose this: 30000 + 30000 - 30000.
        {30000, 30000, -30000, 30000},
    };
    for (const auto& c : cases) {
        audio::Mixer mixer(44100);
        std::vector<std::shared_ptr<audio::Voice>> voices;
        for (std::int16_t v : {c.a, c.b, c.c}) {
            voices.push_back(mixer.NewVoice(Constant(v, std::int16_t(-v / 2), 8), 8, 44100, 44100));
            mixer.Play(voices.back(), false);
        }
        std::int16_t out[8];
        mixer.Render(out, 4);
        for (int f = 0; f < 4; ++f) EXPECT_EQ(out[2 * f], c.left) << c.a << " + " << c.b << " + " << c.c;
        EXPECT_EQ(out[1], std::clamp(-c.a / 2 - c.b / 2 - c.c / 2, -32768, 32767));
    }
}

TEST(Mixer, MutedTheVoicesPlayOnUnheard) {
    audio::Mixer mixer(44100);
    auto once = mixer.NewVoice(Constant(1000, -1000, 6), 6, 44100, 44100);
    auto loop = mixer.NewVoice(Constant(7, 7, 3), 3, 44100, 44100);
    mixer.Play(once, false);
    mixer.Play(loop, true);
    std::int16_t out[8];
    mixer.SetMuted(true);
    EXPECT_TRUE(mixer.Muted());
    mixer.Render(out, 4);
    for (std::int16_t s : out) EXPECT_EQ(s, 0);
    // Where the voices are is where they would be unmuted.
    EXPECT_EQ(mixer.GetStatus(*once).sourceFrame, 4u);
    EXPECT_EQ(mixer.GetStatus(*loop).sourceFrame, 1u);
    mixer.SetMuted(false);
    mixer.Render(out, 4);
    EXPECT_EQ(out[0], 1007);
    EXPECT_EQ(out[3], -993);
    EXPECT_EQ(out[4], 7) << "the one-shot voice ended on time while muted";
    EXPECT_FALSE(mixer.GetStatus(*once).playing);
    EXPECT_TRUE(mixer.GetStatus(*loop).playing);
}

TEST_F(AudioTest, PlaysOnceStopsKeepsPositionAndRestartsFromZero) {
    IDirectSoundBuffer* wave = Mono16({1, 2, 3, 4, 5});
    EXPECT_EQ(Left(2), (std::vector<std::int16_t>{0, 0})) << "nothing plays before Play";

    ASSERT_EQ(wave->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(Status(wave), DSBSTATUS_PLAYING);
    EXPECT_EQ(Left(2), (std::vector<std::int16_t>{1, 2}));
    ASSERT_EQ(wave->Stop(), DS_OK);
    EXPECT_EQ(Status(wave), 0u);
    EXPECT_EQ(Position(wave), 4u);
    EXPECT_EQ(Left(1), (std::vector<std::int16_t>{0}));

    ASSERT_EQ(wave->Play(0, 0, 0), DS_OK);  // resumes where it stopped
    EXPECT_EQ(Left(5), (std::vector<std::int16_t>{3, 4, 5, 0, 0}));
    EXPECT_EQ(Status(wave), 0u) << "a one-shot stops at its end";
    EXPECT_EQ(Position(wave), 0u);

    ASSERT_EQ(wave->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(Left(3), (std::vector<std::int16_t>{1, 2, 3}));
    // The channel's restart: rewind and play while still sounding.
    ASSERT_EQ(wave->SetCurrentPosition(0), DS_OK);
    ASSERT_EQ(wave->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(Left(6), (std::vector<std::int16_t>{1, 2, 3, 4, 5, 0}));
}

TEST_F(AudioTest, ExactEndLeavesTheBufferStopped) {
    IDirectSoundBuffer* wave = Mono16({7, 8});
    ASSERT_EQ(wave->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(Left(2), (std::vector<std::int16_t>{7, 8}));
    EXPECT_EQ(Status(wave), 0u);
}

TEST_F(AudioTest, LoopingWrapsUntilStopped) {
    IDirectSoundBuffer* wave = Mono16({1, 2, 3});
    ASSERT_EQ(wave->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(Status(wave), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    EXPECT_EQ(Left(7), (std::vector<std::int16_t>{1, 2, 3, 1, 2, 3, 1}));
    EXPECT_EQ(Left(3), (std::vector<std::int16_t>{2, 3, 1}));
    ASSERT_EQ(wave->Stop(), DS_OK);
    EXPECT_EQ(Left(2), (std::vector<std::int16_t>{0, 0}));
}

TEST_F(AudioTest, FrequencyResamplesTheVoice) {
    struct {
        DWORD rate;  // the buffer's own rate
        DWORD hz;    // what it plays at (0: its own rate)
        std::vector<std::int16_t> left;
    } cases[] = {
        {44100, 0, {0, 1000, 2000, 3000, 4000, 5000}},
        {22050, 0, {0, 500, 1000, 1500, 2000, 2500}},       // half the device rate: midpoints between
        {22050, 44100, {0, 1000, 2000, 3000, 4000, 5000}},  // faster than recorded
        {44100, 88200, {0, 2000, 4000, 6000, 0, 0}},        // twice as fast: over sooner
        {44100, 11025, {0, 250, 500, 750, 1000, 1250}},
        {11025, 0, {0, 250, 500, 750, 1000, 1250}},
    };
    for (const auto& c : cases) {
        IDirectSoundBuffer* wave = Mono16({0, 1000, 2000, 3000, 4000, 5000, 6000, 7000}, c.rate);
        ASSERT_EQ(wave->SetFrequency(c.hz), DS_OK);
        ASSERT_EQ(wave->Play(0, 0, 0), DS_OK);
        EXPECT_EQ(Left(c.left.size()), c.left) << c.rate << " Hz played at " << c.hz;
        ASSERT_EQ(wave->Stop(), DS_OK);
    }
    // Position stays in the buffer's own bytes whatever the speed.
    IDirectSoundBuffer* slow = Mono16(std::vector<std::int16_t>(100, 1), 22050);
    ASSERT_EQ(slow->Play(0, 0, 0), DS_OK);
    test_.Render(20);
    EXPECT_EQ(Position(slow), 20u);  // 10 frames of 2 bytes
}

// What a thread waiting on the output sees: the count of blocks rendered
// moves on after each one, and a wait for the next ends once it is done, or
// unmet when no output renders.
TEST(Mixer, SaysWhenItHasRenderedABlock) {
    audio::Mixer mixer(44100);
    EXPECT_EQ(mixer.Rendered(), 0u);
    EXPECT_FALSE(mixer.WaitForRenderAfter(0, std::chrono::milliseconds(0))) << "nothing rendered yet";
    std::int16_t out[8];
    std::thread output([&] { mixer.Render(out, 4); });
    EXPECT_TRUE(mixer.WaitForRenderAfter(0, std::chrono::minutes(1)));
    output.join();
    EXPECT_EQ(mixer.Rendered(), 1u);
    EXPECT_TRUE(mixer.WaitForRenderAfter(0, std::chrono::milliseconds(0))) << "a block already done";
    EXPECT_FALSE(mixer.WaitForRenderAfter(1, std::chrono::milliseconds(0)));
}

// A one-shot played out by an output thread of its own is seen to end by a
// game thread that waits on the mixer's word alone.
TEST_F(AudioTest, AWaitOnTheOutputSeesAOneShotEnd) {
    IDirectSoundBuffer* b = Mono16(std::vector<std::int16_t>(1000, 300));
    EXPECT_EQ(audio::MixerOf(nullptr), nullptr);
    ASSERT_NE(audio::MixerOf(b), nullptr);
    std::atomic<bool> done{false};
    std::thread output([&] {
        while (!done.load()) test_.Render(64);
    });
    EXPECT_TRUE(PlaysToTheEnd(b));
    EXPECT_EQ(Status(b), 0u);
    done = true;
    output.join();
}

TEST_F(AudioTest, BufferReleasedWhileMixedFallsSilentSafely) {
    // The output thread mixes the whole time the game thread creates, plays
    // and drops buffers; sanitizer builds catch any use after release.
    std::atomic<bool> done{false};
    std::atomic<long> loud{0};
    std::thread output([&] {
        while (!done.load()) {
            std::vector<std::int16_t> out = test_.Render(64);
            for (std::int16_t s : out) loud += s != 0;
        }
    });
    for (int i = 0; i < 300; ++i) {
        IDirectSoundBuffer* wave = Mono16(std::vector<std::int16_t>(2000, 100));
        IDirectSoundBuffer* dup = nullptr;
        ASSERT_EQ(ds_->DuplicateSoundBuffer(wave, &dup), DS_OK);
        ASSERT_EQ(wave->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        ASSERT_EQ(dup->Play(0, 0, 0), DS_OK);
        // At least one buffer is surely being mixed when it is released.
        if (i == 0)
            while (loud.load() == 0) std::this_thread::yield();
        buffers_.pop_back();
        EXPECT_EQ(wave->Release(), 0u);
        EXPECT_EQ(dup->Release(), 0u);
    }
    done = true;
    output.join();
    EXPECT_EQ(Left(8), std::vector<std::int16_t>(8, 0)) << "released buffers play on";
}

}  // namespace
}  // namespace audio_test
