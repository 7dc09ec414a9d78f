// The Win32 host as a player's Windows has it: keys that a Japanese input
// method processed are found again, the game's window takes no input method
// and is owned by a window that names the program on the task bar, and the
// timer's resolution is raised only while frames run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/headless_host.h"
#include "platform/windows/timer_resolution.h"
#include "platform/windows/win32_host.h"
#include "platform/windows/win32_ime.h"

// After the game's headers, whose names its macros (RGB) would take.
#include <imm.h>
#include <windows.h>

namespace plat {
namespace {

// What the input method answers for the message being handled.
UINT imeAnswer = 0;
UINT WINAPI FakeImeVirtualKey(HWND) { return imeAnswer; }
UINT WINAPI NoScanCode(UINT, UINT) { return 0; }

// lParam of a key message: the scan code, the extended bit.
LPARAM KeyParam(UINT scan, bool extended) { return LPARAM((scan << 16) | (extended ? 1u << 24 : 0u) | 1u); }

TEST(KeyBehindIme, AProcessedKeyIsTheKeyTheInputMethodSawElseTheOneItsScanCodeNames) {
    struct Case {
        const char* what;
        WPARAM wp;
        UINT ime;  // ImmGetVirtualKey's answer
        UINT scan;
        bool extended;
        bool scanLookup;  // the system's MapVirtualKeyW, or none found
        WPARAM want;
    };
    const Case cases[] = {
        {"a key no input method saw", VK_SPACE, 'P', 0x39, false, true, VK_SPACE},
        {"Space through the input method", VK_PROCESSKEY, VK_SPACE, 0x39, false, true, VK_SPACE},
        {"P through the input method", VK_PROCESSKEY, 'P', 0x19, false, true, 'P'},
        {"M's release, which it does not name", VK_PROCESSKEY, VK_PROCESSKEY, 0x32, false, true, 'M'},
        {"Space, not named", VK_PROCESSKEY, 0, 0x39, false, true, VK_SPACE},
        {"the left arrow, not named", VK_PROCESSKEY, 0, 0x4B, true, true, VK_LEFT},
        {"the up arrow, not named", VK_PROCESSKEY, 0, 0x48, true, true, VK_UP},
        {"nothing to go by", VK_PROCESSKEY, 0, 0x39, false, false, VK_PROCESSKEY},
    };
    for (const Case& c : cases) {
        imeAnswer = c.ime;
        const ImeLookup lookup{FakeImeVirtualKey, c.scanLookup ? ::MapVirtualKeyW : NoScanCode};
        EXPECT_EQ(KeyBehindIme(nullptr, c.wp, KeyParam(c.scan, c.extended), lookup), c.want) << c.what;
    }
}

// The game's window as the game asks for it.
FormDesc GameForm() {
    FormDesc desc;
    desc.caption = "ピコタマ 1.0";
    desc.clientWidth = 300;
    desc.clientHeight = 403;
    return desc;
}

std::wstring TextOf(HWND hwnd) {
    wchar_t text[64] = {};
    ::GetWindowTextW(hwnd, text, int(std::size(text)));
    return text;
}

TEST(Win32Host, TheWindowTakesNoInputMethodAndTheTaskBarNamesTheProgram) {
    Win32Host host;
    host.SetTitle("ぴこたま");
    host.CreateForm(GameForm());
    const auto game = HWND(host.WindowHandle());
    ASSERT_NE(game, nullptr);
    // No context: the keys reach the window as keys, whatever the player's
    // input method is set to.
    EXPECT_EQ(::ImmGetContext(game), nullptr);

    // The task bar and Alt+Tab list windows that nothing owns: the owner,
    // with the program's title; the caption stays the game's.
    const HWND owner = ::GetWindow(game, GW_OWNER);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(TextOf(owner), L"ぴこたま");
    EXPECT_EQ(TextOf(game), L"ピコタマ 1.0");
    EXPECT_EQ(::GetWindow(owner, GW_OWNER), nullptr);
    EXPECT_FALSE(::GetWindowLongPtrW(game, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_FALSE(::GetWindowLongPtrW(owner, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);

    host.Run([&] { host.Close(); });
    // Shown, or the task bar would give it no button; of no size, so never seen.
    EXPECT_TRUE(::IsWindowVisible(owner));
    EXPECT_TRUE(::IsWindowVisible(game));
    RECT r{};
    ::GetWindowRect(owner, &r);
    EXPECT_TRUE(::IsRectEmpty(&r)) << r.left << "," << r.top << " " << r.right << "," << r.bottom;
}

// Windows draws a window's frame larger on a display of more DPI; Wine keeps
// 3 pixels a side at every DPI. The game's window answers here as Windows
// would: its frame scaled from 3 pixels a side and a 22-pixel caption.
WNDPROC gameProc = nullptr;
LRESULT CALLBACK ScaledFrame(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCALCSIZE && wp) {
        const int dpi = int(::GetDpiForWindow(hwnd));
        const int side = ::MulDiv(3, dpi, 96), caption = ::MulDiv(22, dpi, 96);
        RECT& r = reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0];
        r.left += side;
        r.right -= side;
        r.top += side + caption;
        r.bottom -= side;
        return 0;
    }
    return ::CallWindowProcW(gameProc, hwnd, msg, wp, lp);
}

// The title's pictures stand where the outer width says: the same at every
// DPI (the window test runs this at 96, 144 and 192 DPI).
TEST(Win32Host, TheFrameIsCountedInTheGamesPixelsAtEveryDpi) {
    // Aware of each display's DPI, as the game's manifest makes it.
    const DPI_AWARENESS_CONTEXT before =
        ::SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    {
        Win32Host host;
        host.SetTitle("ぴこたま");
        host.CreateForm(GameForm());
        const auto game = HWND(host.WindowHandle());
        gameProc = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrW(game, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ScaledFrame)));
        ::SetWindowPos(game, nullptr, 0, 0, 0, 0,
                       SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        const UINT dpi = ::GetDpiForWindow(game);
        RecordProperty("dpi", int(dpi));
        RECT outer{}, client{};
        ::GetWindowRect(game, &outer);
        ::GetClientRect(game, &client);
        ASSERT_EQ((outer.right - outer.left) - (client.right - client.left), 2 * ::MulDiv(3, int(dpi), 96));
        // The dialog frame of a 96-DPI window: 3 pixels a side.
        EXPECT_EQ(host.FormWidth(), 306) << "at " << dpi << " DPI";
    }
    ::SetThreadDpiAwarenessContext(before);
}

// timeBeginPeriod and timeEndPeriod as the test sees them: every call, in order.
std::vector<std::string> periodCalls;
MMRESULT beginAnswer = TIMERR_NOERROR;
MMRESULT WINAPI FakeBegin(UINT period) {
    periodCalls.push_back("begin " + std::to_string(period));
    return beginAnswer;
}
MMRESULT WINAPI FakeEnd(UINT period) {
    periodCalls.push_back("end " + std::to_string(period));
    return TIMERR_NOERROR;
}

// The shell's pause drives the resolution as in Win32Host: raised while
// frames run, let go for every reason to stand still.
class PacedHost : public HeadlessHost {
public:
    PacedHost() { period.Hold(true); }
    void Minimise(bool minimised) { SetAway(kMinimized, minimised); }
    void Hide(bool hidden) { SetAway(kHidden, hidden); }

    TimerResolution period{{FakeBegin, FakeEnd}};

private:
    void StateChanged() override { period.Hold(!Paused()); }
};

TEST(TimerResolution, RaisedOnlyWhileFramesRunAndReleasedOncePerRaise) {
    periodCalls.clear();
    beginAnswer = TIMERR_NOERROR;
    {
        PacedHost host;
        host.CreateForm(GameForm());
        EXPECT_EQ(periodCalls, (std::vector<std::string>{"begin 1"}));
        host.SetFocus(false);  // another window has the keys
        host.Minimise(true);
        host.Hide(true);        // the owner minimised from the task bar
        host.SetFocus(true);    // still minimised: still standing
        host.PressKey(Key::M);  // mute while away changes nothing here
        EXPECT_EQ(periodCalls, (std::vector<std::string>{"begin 1", "end 1"}));
        host.Minimise(false);
        host.Hide(false);
        EXPECT_FALSE(host.Paused());
        host.PressKey(Key::P);  // the player's pause
        host.PressKey(Key::P);
        EXPECT_TRUE(host.period.Held());
        host.PressKey(Key::P);  // the program ends paused: nothing left to release
    }
    EXPECT_EQ(periodCalls, (std::vector<std::string>{"begin 1", "end 1", "begin 1", "end 1", "begin 1", "end 1"}));

    // A resolution refused is never released; a running game that ends lets go.
    periodCalls.clear();
    beginAnswer = TIMERR_NOCANDO;
    {
        PacedHost host;
        host.SetFocus(false);
        beginAnswer = TIMERR_NOERROR;
        host.SetFocus(true);
    }
    EXPECT_EQ(periodCalls, (std::vector<std::string>{"begin 1", "begin 1", "end 1"}));
}

}  // namespace
}  // namespace plat
