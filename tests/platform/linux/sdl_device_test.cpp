// The SDL output end to end, on SDL's dummy and disk drivers: the callback
// runs the mixer on its own, and what was played reaches the output.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/audio_sdl.h"
#include "tests/support/audio_fixture.h"
#include "tests/support/scoped_env.h"

namespace audio_test {
namespace {

using testing_env::ScopedEnv;

TEST(SdlAudio, MissingDriverOrDeviceIsNoDriver) {
    IDirectSound* ds = reinterpret_cast<IDirectSound*>(&ds);
    {
        ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
        EXPECT_EQ(SdlDirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
        EXPECT_EQ(ds, nullptr);
    }
    // The driver is there but its device cannot be opened.
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", "/nonexistent-dir/out.raw");
    EXPECT_EQ(SdlDirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(ds, nullptr);
}

TEST(SdlAudio, CallbackPlaysWhileTheGameThreadWaits) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    IDirectSound* ds = nullptr;
    ASSERT_EQ(SdlDirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    IDirectSoundBuffer* b = Buffer(ds, Pcm(22050, 1, 16), std::vector<std::int16_t>(1100, 500));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(PlaysToTheEnd(b));
    EXPECT_EQ(b->Release(), 0u);
    EXPECT_EQ(ds->Release(), 0u);
}

TEST(SdlAudio, PlayedSamplesReachTheOutput) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("pikotama_audio_" + std::to_string(::getpid()) + ".raw"))
            .string();
    std::vector<std::int16_t> out;
    std::vector<std::int16_t> pattern;
    {
        ScopedEnv driver("SDL_AUDIODRIVER", "disk");
        ScopedEnv file("SDL_DISKAUDIOFILE", path);
        IDirectSound* ds = nullptr;
        ASSERT_EQ(SdlDirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
        // The device's own format passes through untouched, sample for sample.
        for (int i = 0; i < 2 * 2205; ++i) pattern.push_back(std::int16_t((i * 7919) % 30000 - 15000));
        IDirectSoundBuffer* exact = Buffer(ds, Pcm(44100, 2, 16), pattern);
        // Half the rate, one channel: converted to twice the frames on both sides.
        IDirectSoundBuffer* converted = Buffer(ds, Pcm(22050, 1, 16), std::vector<std::int16_t>(2205, 20000));
        ASSERT_NE(exact, nullptr);
        ASSERT_NE(converted, nullptr);
        EXPECT_TRUE(PlaysToTheEnd(exact));
        EXPECT_TRUE(PlaysToTheEnd(converted));
        exact->Release();
        converted->Release();
        EXPECT_EQ(ds->Release(), 0u);  // closes the device and its file
    }
    std::ifstream in(path, std::ios::binary);
    for (std::int16_t s; in.read(reinterpret_cast<char*>(&s), sizeof s);) out.push_back(s);
    std::filesystem::remove(path);

    auto at = std::search(out.begin(), out.end(), pattern.begin(), pattern.end());
    EXPECT_NE(at, out.end()) << "the exact buffer's samples are not in " << out.size() << " output samples";
    EXPECT_EQ((at - out.begin()) % 2, 0) << "left and right swapped";

    long near = 0;
    for (std::size_t i = 0; i + 1 < out.size(); i += 2)
        near += std::abs(out[i] - 20000) < 100 && std::abs(out[i + 1] - 20000) < 100;
    EXPECT_NEAR(near, 4410, 64);
}

}  // namespace
}  // namespace audio_test
