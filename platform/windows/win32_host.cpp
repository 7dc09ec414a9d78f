#include "platform/windows/win32_host.h"

#include <windows.h>

#include <cstring>
#include <utility>

#include "platform/storage/save_location.h"
#include "platform/windows/audio_winmm.h"
#include "platform/windows/timer_resolution.h"
#include "platform/windows/win32_gamepad.h"
#include "platform/windows/win32_ime.h"
#include "platform/windows/win32_strings.h"
#include "platform/windows/win32_view.h"
#include "runtime/exception.h"

namespace plat {

namespace {

constexpr wchar_t kWindowClass[] = L"pikotama";
// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION (Windows 10 1803 on; mingw's headers
// lack it): waits to the millisecond instead of the 15.6 ms system tick.
// Older systems refuse it, and a plain timer under timeBeginPeriod(1) serves.
constexpr DWORD kHighResolutionTimer = 0x00000002;

// The keyboard's keys as the input map names them (VK_RETURN is the main
// Enter; the keypad's is the same code with the extended bit, below).
constexpr std::pair<Key, WPARAM> kVirtualKeys[] = {
    {Key::Left, VK_LEFT},
    {Key::Right, VK_RIGHT},
    {Key::Up, VK_UP},
    {Key::Down, VK_DOWN},
    {Key::Space, VK_SPACE},
    {Key::P, 'P'},
    {Key::M, 'M'},
    {Key::Minus, VK_OEM_MINUS},
    {Key::KeypadMinus, VK_SUBTRACT},
    {Key::Plus, VK_OEM_PLUS},  // "=" and "+" share it on most layouts
    {Key::KeypadPlus, VK_ADD},
    {Key::F11, VK_F11},
    {Key::Enter, VK_RETURN},
    {Key::F, 'F'},
    {Key::R, 'R'},
    {Key::Escape, VK_ESCAPE},
    {Key::D, 'D'},
};

// The input map's name of a virtual key (extended: the keypad's Enter).
Key KeyOfVirtualKey(WPARAM vk, bool extended) {
    const Key key = KeyOfCode<WPARAM>(kVirtualKeys, vk);
    return key == Key::Enter && extended ? Key::KeypadEnter : key;
}

}  // namespace

struct Win32Host::Window {
    explicit Window(Win32Host& host) : host(host) {}

    Win32Host& host;
    std::wstring title;
    GameFolders folders = LocateGame(ExecutableFolder());
    FileStoreInNewFolder store{folders.savePath};
    HWND hwnd = nullptr;
    // The application's window: it owns the game's, so that the task bar and
    // Alt+Tab name the program by its title while the caption stays the
    // game's. Shown but of no size, it is never seen.
    HWND owner = nullptr;
    HICON icon = nullptr;
    HANDLE timer = nullptr;
    TimerResolution timerPeriod;
    int clientWidth = 0, clientHeight = 0;
    Win32View view;
    Win32Gamepads pads;

    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT HandleOwner(UINT msg, WPARAM wp, LPARAM lp);
    void OnKey(WPARAM vk, LPARAM lp, bool down);
};

LRESULT CALLBACK Win32Host::Window::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
    }
    if (auto* w = reinterpret_cast<Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA)); w) {
        if (w->hwnd == hwnd) return w->Handle(msg, wp, lp);
        if (w->owner == hwnd) return w->HandleOwner(msg, wp, lp);
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT Win32Host::Window::HandleOwner(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CLOSE:
            host.Close();  // "Close window" on the task bar's button
            return 0;
        case WM_SETFOCUS:
            // Chosen with Alt+Tab or its button: the game's window takes the keys.
            if (hwnd && ::IsWindowVisible(hwnd) && ::IsWindowEnabled(hwnd)) ::SetFocus(hwnd);
            return 0;
        case WM_SIZE:
            // Minimised from the task bar, the owned game window is hidden with it.
            host.SetAway(kHidden, wp == SIZE_MINIMIZED);
            return 0;
        default: break;
    }
    return ::DefWindowProcW(owner, msg, wp, lp);
}

LRESULT Win32Host::Window::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CLOSE:
            host.Close();  // the window goes with the host
            return 0;
        case WM_ERASEBKGND: return 1;  // every pixel is painted
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = ::BeginPaint(hwnd, &ps);
            view.SizeChanged();
            view.Paint(dc, host.Marked(host.Shown()));
            ::EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_SIZE:
            view.SizeChanged();
            host.SetAway(kMinimized, wp == SIZE_MINIMIZED);
            return 0;
        case WM_ACTIVATE: host.SetAway(kUnfocused, LOWORD(wp) == WA_INACTIVE); return 0;
        case WM_DPICHANGED: view.DpiChanged(HIWORD(wp), *reinterpret_cast<const RECT*>(lp)); return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            OnKey(wp, lp, true);
            // Alt with a key of ours must not open the window menu or beep.
            if (msg == WM_SYSKEYDOWN && wp != VK_F4 && KeyOfVirtualKey(wp, lp & (1 << 24)) != Key::None) return 0;
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP: OnKey(wp, lp, false); break;
        case WM_SYSCHAR:
            if (wp == VK_RETURN) return 0;
            break;
        default: break;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

void Win32Host::Window::OnKey(WPARAM vk, LPARAM lp, bool down) {
    const Key key = KeyOfVirtualKey(vk, lp & (1 << 24));
    if (key == Key::None) return;
    const std::uint8_t mods =
        std::uint8_t((::GetKeyState(VK_CONTROL) < 0 ? kCtrl : 0) | (::GetKeyState(VK_MENU) < 0 ? kAlt : 0));
    // Bit 30: the key was already down (auto-repeat).
    host.OnKey(key, mods, down, down && (lp & (1 << 30)));
}

Win32Host::Win32Host() : w_(std::make_unique<Window>(*this)) {
    // timeGetTime and the waits in whole milliseconds while frames run
    // (StateChanged lets go of it for a pause).
    w_->timerPeriod.Hold(true);
    KeepTimerResolutionWhenHidden();
    w_->timer = ::CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
    if (!w_->timer) w_->timer = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    UseSettings(std::make_unique<FileStoreInNewFolder>(SettingsPathBeside(w_->folders.savePath)));
    KeepReplaysBeside<FileStoreInNewFolder>(w_->folders.savePath);
}

Win32Host::~Win32Host() {
    if (w_->hwnd) ::DestroyWindow(w_->hwnd);
    if (w_->owner) ::DestroyWindow(w_->owner);
    if (w_->icon) ::DestroyIcon(w_->icon);
    if (w_->timer) ::CloseHandle(w_->timer);
}

int Win32Host::ClientWidth() const { return w_->clientWidth; }
int Win32Host::ClientHeight() const { return w_->clientHeight; }
void* Win32Host::WindowHandle() { return w_->hwnd; }
std::string Win32Host::ExeDir() const { return w_->folders.gameDir; }
SaveStore& Win32Host::Scores() { return w_->store; }

void Win32Host::CreateForm(const FormDesc& desc) {
    if (CheckForm(desc, w_->hwnd != nullptr)) {
        KeepFrames(desc);
        return;
    }
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = Window::WndProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // The executable's own icon (resource 1), where it has one.
    wc.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.lpszClassName = kWindowClass;
    if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw Exception(Format("Cannot create the window: error %lu", ::GetLastError()));

    w_->clientWidth = desc.clientWidth;
    w_->clientHeight = desc.clientHeight;
    KeepFrames(desc);
    RECT outer{};
    w_->view.Open(desc.clientWidth, desc.clientHeight, outer);
    const std::wstring caption = Widen(desc.caption);
    // The Window is the windows': WM_NCCREATE hands it over. A pop-up of no
    // size at the game window's centre (where a task bar on each display
    // puts its button), with a minimise box, so that the task bar offers one.
    HWND owner =
        ::CreateWindowExW(0, kWindowClass, Widen(Title()).c_str(),
                          WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, (outer.left + outer.right) / 2,
                          (outer.top + outer.bottom) / 2, 0, 0, nullptr, nullptr, instance, w_.get());
    if (!owner) throw Exception(Format("Cannot create the window: error %lu", ::GetLastError()));
    w_->owner = owner;
    HWND hwnd =
        ::CreateWindowExW(0, kWindowClass, caption.c_str(), Win32View::kWindowStyle, outer.left, outer.top,
                          outer.right - outer.left, outer.bottom - outer.top, owner, nullptr, instance, w_.get());
    if (!hwnd) throw Exception(Format("Cannot create the window: error %lu", ::GetLastError()));
    w_->hwnd = hwnd;
    TakeNoIme(hwnd);
    w_->view.Attach(hwnd);
    if (desc.icon) SetIcon(*desc.icon);
}

void Win32Host::SetIcon(const TBitmap& icon) {
    if (!w_->hwnd || icon.Width() <= 0 || icon.Height() <= 0) return;
    // Black pixels are transparent: the colour bitmap's alpha says so.
    const std::vector<std::uint32_t> argb = IconArgb(icon);
    BITMAPV5HEADER h{};
    h.bV5Size = sizeof h;
    h.bV5Width = icon.Width();
    h.bV5Height = -icon.Height();
    h.bV5Planes = 1;
    h.bV5BitCount = 32;
    h.bV5Compression = BI_BITFIELDS;
    h.bV5RedMask = 0x00FF0000;
    h.bV5GreenMask = 0x0000FF00;
    h.bV5BlueMask = 0x000000FF;
    h.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC dc = ::GetDC(nullptr);
    HBITMAP color = ::CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, nullptr, 0);
    ::ReleaseDC(nullptr, dc);
    if (!color) return;  // an icon is a nicety
    std::memcpy(bits, argb.data(), argb.size() * 4);
    HBITMAP mask = ::CreateBitmap(icon.Width(), icon.Height(), 1, 1, nullptr);
    ICONINFO info{TRUE, 0, 0, mask, color};
    HICON made = ::CreateIconIndirect(&info);
    ::DeleteObject(color);
    ::DeleteObject(mask);
    if (!made) return;
    // The task bar and Alt+Tab show the owner's.
    for (HWND window : {w_->hwnd, w_->owner}) {
        ::SendMessageW(window, WM_SETICON, ICON_BIG, LPARAM(made));
        ::SendMessageW(window, WM_SETICON, ICON_SMALL, LPARAM(made));
    }
    if (w_->icon) ::DestroyIcon(w_->icon);
    w_->icon = made;
}

int Win32Host::FormWidth() const {
    const int frame = w_->view.FrameWidth();
    return w_->clientWidth + (frame > 0 ? frame : 2 * kAssumedFrame);
}

void Win32Host::Run(const IdleHandler& onIdle) {
    if (!w_->hwnd) throw Exception("The form has not been created");
    ::ShowWindow(w_->owner, SW_SHOWNOACTIVATE);
    ::ShowWindow(w_->hwnd, SW_SHOW);
    ::UpdateWindow(w_->hwnd);
    HostShell::Run(onIdle);
}

void Win32Host::PumpMessages() {
    MSG msg;
    while (!Closed() && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            Close();
            return;
        }
        // Before TranslateMessage: only then does the input method still
        // know the key it processed.
        if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_SYSKEYDOWN ||
            msg.message == WM_SYSKEYUP)
            msg.wParam = KeyBehindIme(msg.hwnd, msg.wParam, msg.lParam);
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

bool Win32Host::WaitMessage() {
    ::WaitMessage();
    return true;
}

std::uint32_t Win32Host::Clock() { return ::timeGetTime(); }

void Win32Host::WaitForClock(std::uint32_t due) {
    for (;;) {
        const auto ahead = std::int32_t(due - ::timeGetTime());
        if (ahead <= 0) return;
        if (!w_->timer) {
            ::MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(ahead), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        } else {
            // The counter turns within the current millisecond: the timer may
            // fire a little before `due`, and the loop then waits the rest.
            LARGE_INTEGER when{};
            when.QuadPart = -std::int64_t(ahead) * 10'000;
            ::SetWaitableTimer(w_->timer, &when, 0, nullptr, nullptr, FALSE);
            const DWORD woke =
                ::MsgWaitForMultipleObjectsEx(1, &w_->timer, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            if (woke != WAIT_OBJECT_0) return;  // a message: the caller looks again
        }
    }
}

std::uint32_t Win32Host::TimeSeed() {
    // Milliseconds of the local day.
    SYSTEMTIME t{};
    ::GetLocalTime(&t);
    return ((std::uint32_t(t.wHour) * 60u + t.wMinute) * 60u + t.wSecond) * 1000u + t.wMilliseconds;
}

std::int64_t Win32Host::UnixTimeMs() {
    // A FILETIME counts 100 ns from 1601-01-01, 11644473600 s before 1970.
    FILETIME t{};
    ::GetSystemTimeAsFileTime(&t);
    const std::int64_t ticks = std::int64_t((std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    return ticks / 10'000 - 11'644'473'600'000;
}

bool Win32Host::HeldByState(int vk) {
    w_->pads.Poll([this](PadControl control, bool down) { OnPad(control, down); });
    return w_->pads.Held(vk);
}

void Win32Host::ShowPicture(const TBitmap& picture, bool) { w_->view.Show(Marked(picture)); }
void Win32Host::StateChanged() { w_->timerPeriod.Hold(!Paused()); }
void Win32Host::Zoom(int step) { w_->view.Zoom(step); }
void Win32Host::ToggleFullScreen() { w_->view.ToggleFullscreen(); }

void Win32Host::ShowBox(const std::string& text) {
    // Behind the box the game stands still, as when paused.
    ::MessageBoxW(w_->hwnd, Widen(text).c_str(), Widen(Title()).c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

HRESULT Win32Host::OpenSound(const GUID* guid, IDirectSound** out, IUnknown* outer,
                             std::shared_ptr<audio::Mixer>& mixer, std::string& whyNone) {
    whyNone = "no wave output";
    return WaveOutDirectSoundCreate(guid, out, outer, mixer);
}

}  // namespace plat
