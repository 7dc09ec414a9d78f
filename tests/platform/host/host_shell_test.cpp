// What every host does through the shell, on the headless host: its clock
// and its events stand in for a window's.
#include "platform/host/host_shell.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/host/headless_host.h"
#include "platform/storage/memory_store.h"
#include "tests/support/host_fixture.h"

namespace plat {
namespace {

using testing_host::GameForm;

// A store the test keeps looking at after the host has it.
class SharedStore : public SaveStore {
public:
    explicit SharedStore(MemoryStore& store) : store_(store) {}
    const std::string& Name() const override { return store_.Name(); }
    bool Read(const std::function<bool(std::string_view)>& sink) override { return store_.Read(sink); }
    void Write(std::string_view bytes) override { store_.Write(bytes); }

private:
    MemoryStore& store_;
};

TEST(HostShell, MuteIsKeptInTheSettingsAndTheNextRunStartsMuted) {
    MemoryStore settings(std::string("muted=0\n"));
    {
        HeadlessHost host;
        host.KeepSettingsIn(std::make_unique<SharedStore>(settings));
        EXPECT_FALSE(host.Muted());
        host.PressKey(Key::M);
        EXPECT_TRUE(host.Muted());
        EXPECT_EQ(settings.Bytes(), "muted=1\n");
    }
    HeadlessHost next;
    next.KeepSettingsIn(std::make_unique<SharedStore>(settings));
    EXPECT_TRUE(next.Muted());
}

TEST(HostShell, EachReasonToBeAwayMustEndBeforeTheGameRunsAgain) {
    HeadlessHost host;
    host.CreateForm(GameForm());
    int events = 0;
    const IdleHandler count = [&] { ++events; };
    host.SetFocus(false);
    host.PadEvent(PadControl::Back, true);  // the player pauses too, from the controller
    host.PadEvent(PadControl::Back, false);
    host.SetFocus(true);
    EXPECT_TRUE(host.Paused());
    EXPECT_EQ(host.RunIdleEvents(3, count), 0u);
    host.PadEvent(PadControl::Back, true);
    EXPECT_FALSE(host.Paused());
    EXPECT_EQ(host.RunIdleEvents(3, count), 3u);
    EXPECT_EQ(events, 3);
}

TEST(HostShell, APauseShowsTheLastFrameDimmedAndKeepsItForTheGameToGoOn) {
    HeadlessHost host;
    host.CreateForm(GameForm());
    TBitmap frame;
    frame.SetSize(GameForm().clientWidth, GameForm().clientHeight);
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x) frame.ScanLine(y)[x] = 0x00C08040u;
    host.Present(frame);
    host.PressKey(Key::P);
    // A frame presented while paused (the page's last one) is kept, not shown.
    host.Present(frame);
    EXPECT_EQ(host.LastFrame().ScanLine(0)[0], 0x00C08040u);
    host.PressKey(Key::P);
    EXPECT_EQ(host.PresentCount(), 2u);
}

TEST(HostShell, ControllerButtonsHoldTheirGameKeysUntilReleasedOrPaused) {
    HeadlessHost host;
    host.PadEvent(PadControl::A, true);
    EXPECT_LT(host.GetKeyState(VK_SPACE), 0);
    host.PadEvent(PadControl::A, false);
    EXPECT_EQ(host.GetKeyState(VK_SPACE), 0);
    host.PadEvent(PadControl::Start, true);
    host.KeyEvent(Key::Left, kNoMods, true);
    host.PressKey(Key::P);
    EXPECT_EQ(host.GetKeyState(VK_SPACE), 0);
    EXPECT_EQ(host.GetKeyState(VK_LEFT), 0);
}

TEST(HostShell, WithoutASoundDeviceOneLineSaysWhyOnceAndTheGameRunsSilent) {
    HeadlessHost host;
    host.SetTitle("ぴこたま");
    host.SetAudio(nullptr);
    IDirectSound* ds = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(host.DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ぴこたま: No sound device (none was given): the game runs silently\n");
    // Each new run (play again) opens the output anew: nothing more is said.
    testing::internal::CaptureStderr();
    for (int run = 0; run < 2; ++run) EXPECT_EQ(host.DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(host.Lines().size(), 1u);
    EXPECT_TRUE(host.Errors().empty());  // not an error: no box
}

TEST(HostShell, ATableOfKeyCodesNamesOnlyTheKeysItHolds) {
    // A host's table without some key (one added to the input map later, or
    // one its system has no code for): that key is never reported and the
    // others keep their codes, whatever the order of the enum.
    constexpr std::pair<Key, int> kTable[] = {{Key::Space, 32}, {Key::Left, 37}};
    EXPECT_EQ(KeyOfCode<int>(kTable, 32), Key::Space);
    EXPECT_EQ(KeyOfCode<int>(kTable, 37), Key::Left);
    EXPECT_EQ(KeyOfCode<int>(kTable, 0), Key::None);
    EXPECT_EQ(CodeOfKey<int>(kTable, Key::F11, -1), -1);
    // A key the input map binds to nothing does nothing.
    HeadlessHost host;
    host.KeyEvent(Key::None, kNoMods, true);
    for (const int vk : {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_SPACE}) EXPECT_EQ(host.GetKeyState(vk), 0);
    EXPECT_FALSE(host.Paused());
}

}  // namespace
}  // namespace plat

namespace plat {
namespace {

TEST(HostShell, AFreshPressASecondIntoTheGameOverScreenAsksForANewRun) {
    HeadlessHost host;
    host.CreateForm(GameForm());
    host.SetTime(5000);
    host.KeyEvent(Key::Space, kNoMods, true);  // still held as the game ends
    host.OfferNewRun(true);
    host.SetTime(7000);
    host.KeyEvent(Key::Space, kNoMods, true, true);  // its repeats are not a press
    EXPECT_FALSE(host.TakeNewRun());
    host.KeyEvent(Key::Space, kNoMods, false);
    host.SetTime(5500);  // within the second (the clock set back to say so)
    host.OfferNewRun(false);
    host.OfferNewRun(true);
    host.SetTime(6499);
    host.PressKey(Key::Enter);
    host.TouchEvent(Touch::Tap, true);
    EXPECT_FALSE(host.TakeNewRun());
    host.TouchEvent(Touch::Tap, false);
    host.SetTime(6500);
    struct Case {
        const char* what;
        std::function<void()> press;
    };
    for (const Case& c :
         {Case{"Enter", [&] { host.PressKey(Key::Enter); }},
          Case{"keypad Enter", [&] { host.PressKey(Key::KeypadEnter); }},
          Case{"Space", [&] { host.PressKey(Key::Space); }},
          Case{"A", [&] { host.PadEvent(PadControl::A, true), host.PadEvent(PadControl::A, false); }},
          Case{"Start", [&] { host.PadEvent(PadControl::Start, true), host.PadEvent(PadControl::Start, false); }},
          Case{"tap", [&] { host.TouchEvent(Touch::Tap, true), host.TouchEvent(Touch::Tap, false); }}}) {
        SCOPED_TRACE(c.what);
        host.OfferNewRun(true);
        int events = 0;
        c.press();
        // The loop ends for the new run, and the window serves it.
        EXPECT_EQ(host.RunIdleEvents(3, [&] { ++events; }), 0u);
        EXPECT_TRUE(host.TakeNewRun());
        EXPECT_FALSE(host.TakeNewRun());
        host.OfferNewRun(false);
        host.Run([&] { ++events; });  // a new Run opens the loop again
        host.SetIdleBudget(1);
        host.OfferNewRun(true);
        host.SetTime(host.timeGetTime() + 1000);
    }
    // Off the game-over screen, Enter does nothing.
    host.OfferNewRun(false);
    host.PressKey(Key::Enter);
    EXPECT_FALSE(host.TakeNewRun());
}

}  // namespace
}  // namespace plat
