// The real game over files made to hurt it: what each costs in memory and
// that the frames stay well defined (the sanitizer build checks the latter).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <string>

#include "platform/linux/audio_sdl.h"
#include "tests/support/game_fixture.h"

namespace {

using namespace gametest;

// The process's peak resident memory since the last ResetPeak, in MiB.
long PeakMiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
    return -1;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The 44-byte header of a 16-bit stereo wave whose data chunk declares
// `bytes` but holds none of them.
std::string HollowWave(std::uint32_t rate, std::uint32_t bytes) {
    std::string s = "RIFF";
    Put32(s, 36 + bytes);
    s += "WAVEfmt ";
    Put32(s, 16);
    Put16(s, 1);
    Put16(s, 2);
    Put32(s, rate);
    Put32(s, rate * 4);
    Put16(s, 4);
    Put16(s, 16);
    s += "data";
    Put32(s, bytes);
    return s;
}

// Nearly the device's largest buffer at a rate one off the output's: the
// buffer takes its declared 64 MiB, and converting it must cost about as much
// again, not several times that.
TEST(HostileFiles, AHugeDeclaredWaveCostsMemoryForItsOutputOnly) {
    GameFolder folder;
    WriteBytes(folder.path() / "dat/tdam.wav", HollowWave(44099, 16776800 * 4));
    plat::HeadlessHost host;
    host.SetExeDir(folder.path().string());
    host.SetQuiet(true);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    host.SetAudio(plat::SdlDirectSoundCreate);
    ResetPeak();
    const long before = PeakMiB();
    game::TForm1 form(host);
    const long grown = PeakMiB() - before;
    EXPECT_GT(grown, 64) << "the declared buffer was never made";
    EXPECT_LT(grown, 160);
}

// An enemy sprite as wide as the decoder allows. Its X is drawn from a
// negative range, so the generator can put it anywhere in the int range; the
// play frame's sums must stay well defined for every such X.
TEST_F(GameTest, AnEnemyWiderThanTheFieldPlaysWithoutOverflow) {
    Start();
    std::string wide = "BM";
    const std::uint32_t width = 1u << 24, stride = width / 8;
    Put32(wide, 62 + stride);
    Put32(wide, 0);
    Put32(wide, 62);
    Put32(wide, 40);
    Put32(wide, width);
    Put32(wide, 1);
    Put16(wide, 1);
    Put16(wide, 1);  // one bit a pixel: 2 MiB of file
    for (int i = 0; i < 6; ++i) Put32(wide, 0);
    Put32(wide, 0x000000);
    Put32(wide, 0xE02020);
    wide.append(stride, '\x55');
    WriteBytes(folder->path() / "dat/e0.bmp", wide);
    form = std::make_unique<game::TForm1>(host);
    StartGame();

    Script script;
    form->Rng().script = script.Fn();
    // Each spawn: the die, then X, kind and weapon draws (an enemy).
    for (std::int32_t x : {INT32_MAX - 5, INT32_MIN, -(1 << 24) + 150, 100}) {
        script.answers = {0, x, 4, 9};
        Frame();
        EXPECT_EQ(script.asked[1], 300 - (1 << 24));
        script.asked.clear();
    }
    // The one over the player's columns reaches it as it rises.
    for (int i = 0; i < 400 && S().HP > 0; ++i) Frame();
    EXPECT_EQ(S().HP, 0);
}

}  // namespace
