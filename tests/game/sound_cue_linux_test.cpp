// The two cues end to end: the real game with the real audio layer. On a
// device the test mixes itself, what a player hears is exact, sample for
// sample. On SDL's disk driver the mixer runs on SDL's audio thread, which may
// mix a block between any two calls of the game thread: there the test checks
// what holds whenever it runs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>

#include "platform/linux/audio_sdl.h"
#include "runtime/audio/audio_test_device.h"
#include "tests/support/game_fixture.h"
#include "tests/support/output_wait.h"

namespace {

using namespace gametest;

constexpr int kDamageLevel = 4000, kDamageFrames = 4410;      // 0.1 s
constexpr int kMedicineLevel = 2000, kMedicineFrames = 2205;  // 0.05 s

// A wave holding one constant level: easy to recognise in a mix.
std::string LevelWave(std::int16_t level, int samples) {
    return Wav16Of(std::vector<std::int16_t>(std::size_t(samples), level), 44100);
}

// Levels as runs of (level, length).
std::vector<std::pair<int, int>> Runs(const std::vector<std::int16_t>& s) {
    std::vector<std::pair<int, int>> runs;
    for (std::int16_t v : s) {
        if (!runs.empty() && runs.back().first == v)
            ++runs.back().second;
        else
            runs.push_back({v, 1});
    }
    return runs;
}

// A game past its title screen whose two waves are the levels above, on the
// device `create` opens.
class CueGame : public GameTest {
protected:
    void StartWith(plat::DirectSoundCreateFn create) {
        host.SetAudio(std::move(create));
        Start();
        WriteBytes(folder->path() / "dat/tdam.wav", LevelWave(kDamageLevel, kDamageFrames));
        WriteBytes(folder->path() / "dat/med.wav", LevelWave(kMedicineLevel, kMedicineFrames));
        form.reset();
        form = std::make_unique<game::TForm1>(host);
        StartGame();
    }
    // The frame in which the player, at (162, 100), meets what is put there.
    void Meet(std::initializer_list<game::ObjKind> kinds) {
        int slot = 3;
        for (game::ObjKind kind : kinds) S().Objs[std::size_t(slot++)] = {162, 101, 18, 1, kind};
        Frame();
    }
};

// The device mixes only when the test says, so a frame's cues are all in
// place before the first sample is mixed, as on a device whose thread did not
// happen to run in between.
class SoundCueTest : public CueGame {
protected:
    void SetUp() override { StartWith(device.Creator()); }
    void TearDown() override { form.reset(); }  // the device must outlive what was made on it
    // The left channel of the next `frames` frames; every wave is mono.
    std::vector<std::int16_t> Heard(std::size_t frames) {
        const std::vector<std::int16_t> stereo = device.Render(frames);
        std::vector<std::int16_t> left;
        for (std::size_t i = 0; i < frames; ++i) {
            EXPECT_EQ(stereo[2 * i + 1], stereo[2 * i]) << "frame " << i;
            left.push_back(stereo[2 * i]);
        }
        return left;
    }
    plat::TestAudioDevice device;
};

TEST_F(SoundCueTest, TheDamageSoundFollowsAnEnemyHit) {
    EXPECT_EQ(Runs(Heard(100)), (std::vector<std::pair<int, int>>{{0, 100}})) << "nothing before the hit";
    Meet({game::kEnemy});
    ASSERT_EQ(S().HP, 0);
    EXPECT_EQ(Runs(Heard(5000)), (std::vector<std::pair<int, int>>{{kDamageLevel, kDamageFrames}, {0, 590}}));
}

TEST_F(SoundCueTest, BothCuesInOneFrameOverlap) {
    Meet({game::kEnemy, game::kItem});
    ASSERT_EQ(S().HP, 1);
    // The two sounds together, then the longer one alone.
    EXPECT_EQ(Runs(Heard(5000)),
              (std::vector<std::pair<int, int>>{{kDamageLevel + kMedicineLevel, kMedicineFrames},
                                                {kDamageLevel, kDamageFrames - kMedicineFrames},
                                                {0, 590}}));
}

// SDL's disk driver writes what its audio thread mixed to a file, in real time.
class SdlCueTest : public CueGame {
protected:
    void SetUp() override {
        out = fs::temp_directory_path() / ("pikotama-audio-" + std::to_string(::getpid()) + ".raw");
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
        StartWith([this](const plat::GUID* guid, plat::IDirectSound** ds, plat::IUnknown* outer) {
            return plat::SdlDirectSoundCreateWithMixer(guid, ds, outer, mixer);
        });
    }
    void TearDown() override {
        form.reset();
        mixer.reset();
        ::unsetenv("SDL_DISKAUDIOFILE");
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        fs::remove(out);
    }

    // How many frames of the file so far carry each cue, and what else is there.
    struct Mix {
        int damage = 0, medicine = 0, other = 0, unequal = 0;
        std::int16_t last = 0;
    };
    Mix Written() const {
        const std::string raw = ReadBytes(out);
        const auto near = [](int v, int level) { return std::abs(v - level) <= 2; };
        Mix m;
        for (std::size_t i = 0; i + 3 < raw.size(); i += 4) {
            const auto left = std::int16_t(std::uint8_t(raw[i]) | (std::uint8_t(raw[i + 1]) << 8));
            const auto right = std::int16_t(std::uint8_t(raw[i + 2]) | (std::uint8_t(raw[i + 3]) << 8));
            m.unequal += left != right;
            m.last = left;
            if (near(left, kDamageLevel + kMedicineLevel))
                ++m.damage, ++m.medicine;
            else if (near(left, kDamageLevel))
                ++m.damage;
            else if (near(left, kMedicineLevel))
                ++m.medicine;
            else if (left != 0)
                ++m.other;
        }
        return m;
    }
    fs::path out;
    std::shared_ptr<plat::audio::Mixer> mixer;  // the device's, whose renders the test waits on
};

// The audio thread may run between the frame's two Play calls, so the two
// sounds may start a block or more apart: each is still heard whole, and
// nothing else is.
TEST_F(SdlCueTest, BothCuesReachTheOutputWhole) {
    Meet({game::kEnemy, game::kItem});
    ASSERT_EQ(S().HP, 1);
    ASSERT_NE(mixer, nullptr);
    EXPECT_TRUE(testsupport::OnceRendered(*mixer, [&] {
        const Mix m = Written();
        return m.damage >= kDamageFrames - 2 && m.medicine >= kMedicineFrames - 2 && m.last == 0;
    })) << "the cues were not played out";
    form.reset();  // closes the device: the file is complete
    const Mix m = Written();
    EXPECT_NEAR(m.damage, kDamageFrames, 2);
    EXPECT_NEAR(m.medicine, kMedicineFrames, 2);
    EXPECT_EQ(m.other, 0);
    EXPECT_EQ(m.unequal, 0);
}

}  // namespace
