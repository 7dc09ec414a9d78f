// The two cues end to end: the real game with the real audio layer on SDL's
// disk driver, whose output file is what a player would have heard.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "tests/support/game_fixture.h"
#include "platform/audio/audio_sdl.h"

namespace {

using namespace gametest;

// A wave holding one constant level: easy to recognise in a mix.
std::string LevelWave(std::int16_t level, int samples) {
    return Wav16Of(std::vector<std::int16_t>(std::size_t(samples), level), 44100);
}

class SoundCueTest : public GameTest {
protected:
    void SetUp() override {
        out = fs::temp_directory_path() / ("pikotama-audio-" + std::to_string(::getpid()) + ".raw");
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
        ::setenv("SDL_DISKAUDIODELAY", "0", 1);
        host.SetAudio(plat::SdlDirectSoundCreate);
        Start();
        WriteBytes(folder->path() / "dat/tdam.wav", LevelWave(4000, 4410));  // 0.1 s
        WriteBytes(folder->path() / "dat/med.wav", LevelWave(2000, 2205));   // 0.05 s
        form.reset();
        form = std::make_unique<game::TForm1>(host);
        StartGame();
    }
    void TearDown() override {
        ::unsetenv("SDL_DISKAUDIOFILE");
        ::unsetenv("SDL_DISKAUDIODELAY");
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        fs::remove(out);
    }
    // Stereo 16-bit frames written so far, left channel.
    std::vector<std::int16_t> Heard() {
        form.reset();  // closes the device: the file is complete
        const std::string raw = ReadBytes(out);
        std::vector<std::int16_t> left;
        for (std::size_t i = 0; i + 3 < raw.size(); i += 4)
            left.push_back(std::int16_t(std::uint8_t(raw[i]) | (std::uint8_t(raw[i + 1]) << 8)));
        return left;
    }
    fs::path out;
};

// Levels as runs: (level, length) after the first sound.
std::vector<std::pair<int, int>> Runs(const std::vector<std::int16_t>& s) {
    std::vector<std::pair<int, int>> runs;
    for (std::int16_t v : s) {
        if (!runs.empty() && std::abs(runs.back().first - v) <= 2) ++runs.back().second;
        else runs.push_back({v, 1});
    }
    return runs;
}

TEST_F(SoundCueTest, TheDamageSoundFollowsAnEnemyHit) {
    S().Objs[3] = {162, 101, 18, 1, game::kEnemy};
    Frame();
    ASSERT_EQ(S().HP, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto runs = Runs(Heard());
    // Silence until the cue, then the damage level for 0.1 s, then silence.
    std::vector<std::pair<int, int>> loud;
    for (auto r : runs)
        if (r.first != 0) loud.push_back(r);
    ASSERT_FALSE(loud.empty()) << "nothing was heard";
    EXPECT_EQ(loud.front().first, 4000);
    EXPECT_NEAR(loud.front().second, 4410, 2);
    EXPECT_EQ(loud.size(), 1u);
}

TEST_F(SoundCueTest, BothCuesInOneFrameOverlap) {
    S().Objs[3] = {162, 101, 18, 1, game::kEnemy};
    S().Objs[4] = {170, 101, 18, 1, game::kItem};
    Frame();
    ASSERT_EQ(S().HP, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto runs = Runs(Heard());
    std::vector<std::pair<int, int>> loud;
    for (auto r : runs)
        if (r.first != 0) loud.push_back(r);
    ASSERT_EQ(loud.size(), 2u) << "the two sounds together, then the longer one alone";
    EXPECT_EQ(loud[0].first, 6000);
    EXPECT_NEAR(loud[0].second, 2205, 2);
    EXPECT_EQ(loud[1].first, 4000);
    EXPECT_NEAR(loud[1].second, 4410 - 2205, 2);
}

}  // namespace
