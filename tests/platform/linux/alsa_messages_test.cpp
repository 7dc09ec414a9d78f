// Without a sound card the SDL output fails to open, and says nothing on
// stderr: the caller reports the failure in one line of its own.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/audio_sdl.h"
#include "tests/support/no_sound_card.h"

namespace plat {
namespace {

TEST(AlsaMessages, NoSoundCardFailsTheOpenWithoutALine) {
    testing_env::NoSoundCard noCard;
    IDirectSound* ds = reinterpret_cast<IDirectSound*>(&ds);
    testing::internal::CaptureStderr();
    const HRESULT result = SdlDirectSoundCreate(nullptr, &ds, nullptr);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, DSERR_NODRIVER);
    EXPECT_EQ(ds, nullptr);
    EXPECT_EQ(printed, "");
}

}  // namespace
}  // namespace plat
