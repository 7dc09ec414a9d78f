// The real host's sound: on SDL's disk driver, M silences what reaches the
// device and the choice is kept for the next run; on a machine without a
// sound card the game runs silently and says so in one line, once.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "platform/linux/sdl_host.h"
#include "tests/support/audio_fixture.h"
#include "tests/support/host_fixture.h"
#include "tests/support/no_sound_card.h"
#include "tests/support/scoped_env.h"

namespace plat {
namespace {

namespace fs = std::filesystem;
using testing_env::ScopedEnv;

// A tenth of a second of stereo samples that no other pattern shares.
std::vector<std::int16_t> Pattern(int seed) {
    std::vector<std::int16_t> samples;
    for (int i = 0; i < 2 * 4410; ++i) samples.push_back(std::int16_t((i * 7919 + seed * 104729) % 20000 + 1000));
    return samples;
}

// Where `pattern` starts in `output`, or -1.
long Find(const std::vector<std::int16_t>& output, const std::vector<std::int16_t>& pattern) {
    const auto at = std::search(output.begin(), output.end(), pattern.begin(), pattern.end());
    return at == output.end() ? -1 : long(at - output.begin());
}

bool Silent(std::vector<std::int16_t>::const_iterator from, std::vector<std::int16_t>::const_iterator to) {
    return std::all_of(from, to, [](std::int16_t s) { return s == 0; });
}

std::vector<std::int16_t> ReadSamples(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::int16_t> samples;
    for (std::int16_t s; in.read(reinterpret_cast<char*>(&s), sizeof s);) samples.push_back(s);
    return samples;
}

// One run of the game as far as sound goes: a window, the device (its output
// written to `output`), and M pressed between the patterns played.
class SoundRun {
public:
    SoundRun(const fs::path& settings, const fs::path& output)
        : file_("SDL_DISKAUDIOFILE", output.string()), host_(settings.string()) {
        host_.CreateForm(testing_host::GameForm());
        EXPECT_EQ(host_.DirectSoundCreate(nullptr, &ds_, nullptr), DS_OK);
    }
    ~SoundRun() {
        // Closes the device and its file.
        if (ds_) {
            EXPECT_EQ(ds_->Release(), 0u);
        }
    }
    void Play(const std::vector<std::int16_t>& samples) {
        IDirectSoundBuffer* b = audio_test::Buffer(ds_, audio_test::Pcm(44100, 2, 16), samples);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(audio_test::PlaysToTheEnd(b));
        b->Release();
    }
    void PressM() {
        for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event e{};
            e.type = type;
            e.key.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(host_.WindowHandle()));
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = SDLK_m;
            ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        }
        host_.Run([&] { host_.Close(); });
    }
    bool Muted() const { return host_.Muted(); }

private:
    ScopedEnv file_;
    SdlHost host_;
    IDirectSound* ds_ = nullptr;
};

TEST(SdlHostSound, MuteSilencesTheDeviceAndIsKeptForTheNextRun) {
    ScopedEnv video("SDL_VIDEODRIVER", "offscreen");
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    std::string dir = (fs::temp_directory_path() / "pikotama-mute-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    const fs::path folder = dir, settings = folder / "settings.txt";
    const auto heard = Pattern(1), unheard = Pattern(2), heardAgain = Pattern(3);
    {
        SoundRun run(settings, folder / "first.raw");
        EXPECT_FALSE(run.Muted());
        run.Play(heard);
        run.PressM();
        EXPECT_TRUE(run.Muted());
        run.Play(unheard);
    }
    {
        SoundRun run(settings, folder / "second.raw");
        EXPECT_TRUE(run.Muted()) << "the next run starts muted";
        run.Play(unheard);
        run.PressM();
        EXPECT_FALSE(run.Muted());
        run.Play(heardAgain);
    }
    const auto first = ReadSamples(folder / "first.raw"), second = ReadSamples(folder / "second.raw");
    // Muted, the device gets silence and nothing else.
    const long heardAt = Find(first, heard), heardAgainAt = Find(second, heardAgain);
    ASSERT_GE(heardAt, 0);
    EXPECT_TRUE(Silent(first.begin() + heardAt + long(heard.size()), first.end()));
    ASSERT_GE(heardAgainAt, 0);
    EXPECT_TRUE(Silent(second.begin(), second.begin() + heardAgainAt));
    std::ifstream kept(settings);
    const std::string text{std::istreambuf_iterator<char>(kept), {}};
    EXPECT_THAT(text, testing::HasSubstr("muted=0"));
    fs::remove_all(folder);
}

TEST(SdlHostSound, NoSoundCardIsOneLineOnStderrOnceAProcess) {
    testing_env::NoSoundCard noCard;
    SdlHost host;
    host.SetTitle("ぴこたま");
    IDirectSound* ds = nullptr;
    testing::internal::CaptureStderr();
    const HRESULT result = host.DirectSoundCreate(nullptr, &ds, nullptr);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, DSERR_NODRIVER);
    EXPECT_EQ(ds, nullptr);
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_THAT(printed, testing::StartsWith("ぴこたま: No sound device ("));
    EXPECT_THAT(printed, testing::EndsWith("the game runs silently\n"));
    // Played again, the next run opens the output anew and says nothing.
    testing::internal::CaptureStderr();
    EXPECT_EQ(host.DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
    const std::string again = testing::internal::GetCapturedStderr();
    EXPECT_EQ(again.find("No sound device"), std::string::npos) << again;
}

}  // namespace
}  // namespace plat
