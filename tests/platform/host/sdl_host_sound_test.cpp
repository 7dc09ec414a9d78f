// The real host on a machine without a sound card: the game runs silently,
// and says so in one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <gmock/gmock.h>

#include "platform/host/sdl_host.h"
#include "tests/support/no_sound_card.h"

namespace plat {
namespace {

TEST(SdlHostSound, NoSoundCardIsOneLineOnStderr) {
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
}

}  // namespace
}  // namespace plat
