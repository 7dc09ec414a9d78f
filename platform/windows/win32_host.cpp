#include "platform/windows/win32_host.h"

#include <windows.h>
#include <xinput.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/windows/audio_winmm.h"
#include "runtime/exception.h"
#include "platform/host/input_map.h"
#include "platform/host/pause.h"
#include "platform/host/window_scale.h"
#include "platform/storage/save_location.h"
#include "platform/storage/settings.h"
#include "platform/windows/win32_strings.h"

namespace plat {

namespace {

constexpr wchar_t kWindowClass[] = L"pikotama";
// A fixed dialog: a caption with the close button, no sizing, no minimise or maximise.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kFullscreenStyle = WS_POPUP;
// Empty controller slots are asked again this often: asking XInput about an
// empty slot is slow.
constexpr DWORD kPadRescanMs = 1000;
// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION (Windows 10 1803 on; mingw's headers
// lack it): waits to the millisecond instead of the 15.6 ms system tick.
// Older systems refuse it, and a plain timer under timeBeginPeriod(1) serves.
constexpr DWORD kHighResolutionTimer = 0x00000002;

// The input map's name of a virtual key (extended: the keypad's Enter).
Key KeyOfVirtualKey(WPARAM vk, bool extended) {
    switch (vk) {
        case VK_LEFT: return Key::Left;
        case VK_RIGHT: return Key::Right;
        case VK_UP: return Key::Up;
        case VK_DOWN: return Key::Down;
        case VK_SPACE: return Key::Space;
        case 'P': return Key::P;
        case 'M': return Key::M;
        case VK_OEM_MINUS: return Key::Minus;
        case VK_SUBTRACT: return Key::KeypadMinus;
        case VK_OEM_PLUS: return Key::Plus;  // "=" and "+" share it on most layouts
        case VK_ADD: return Key::KeypadPlus;
        case VK_F11: return Key::F11;
        case VK_RETURN: return extended ? Key::KeypadEnter : Key::Enter;
        default: return Key::None;
    }
}

PadState PadStateOf(const XINPUT_GAMEPAD& g) {
    PadState p;
    p.dpadLeft = g.wButtons & XINPUT_GAMEPAD_DPAD_LEFT;
    p.dpadRight = g.wButtons & XINPUT_GAMEPAD_DPAD_RIGHT;
    p.dpadUp = g.wButtons & XINPUT_GAMEPAD_DPAD_UP;
    p.dpadDown = g.wButtons & XINPUT_GAMEPAD_DPAD_DOWN;
    p.a = g.wButtons & XINPUT_GAMEPAD_A;
    p.start = g.wButtons & XINPUT_GAMEPAD_START;
    p.back = g.wButtons & XINPUT_GAMEPAD_BACK;
    p.leftX = g.sThumbLX;
    // XInput's y grows upwards.
    p.leftY = -1 - int(g.sThumbLY);
    return p;
}

RECT WorkAreaOf(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!::GetMonitorInfoW(monitor, &info)) return RECT{0, 0, 1024, 768};
    return info.rcWork;
}

}  // namespace

struct Win32Host::State {
    std::wstring title;
    GameFolders folders = LocateGame(ExecutableFolder());
    FileStoreInNewFolder store{folders.savePath};
    FileStoreInNewFolder settingsStore{SettingsPathBeside(folders.savePath)};
    Settings settings = LoadSettings(settingsStore);
    std::string settingsError;

    HWND hwnd = nullptr;
    HICON bigIcon = nullptr, smallIcon = nullptr;
    HANDLE timer = nullptr;
    int clientWidth = 0, clientHeight = 0;
    int scale = 1;
    bool fullscreen = false;
    WINDOWPLACEMENT windowed{};
    bool repaintAll = true;
    bool closed = false;

    InputState input;
    PauseState pause;
    bool minimized = false, unfocused = false;

    TBitmap lastFrame;  // kept for WM_PAINT and for a pause
    TBitmap pausedFrame;
    BITMAPINFO frameInfo{};
    // Full screen on a screen a whole scale would leave mostly empty: the
    // picture drawn sharp at the size that fits, then copied as it is.
    SharpScaler sharp;
    TBitmap sharpFrame;

    std::shared_ptr<audio::Mixer> mixer;  // the sound output's, for mute

    std::array<bool, XUSER_MAX_COUNT> padConnected{};
    std::array<PadState, XUSER_MAX_COUNT> pads{};
    std::array<WORD, XUSER_MAX_COUNT> padButtons{};
    DWORD padPolledAt = 0, padRescanAt = 0;
    bool padsPolled = false;

    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);

    UINT Dpi() const { return hwnd ? ::GetDpiForWindow(hwnd) : USER_DEFAULT_SCREEN_DPI; }
    // The outer size of a window whose client area is w x h.
    SIZE OuterSize(int w, int h, UINT dpi) const {
        RECT r{0, 0, w, h};
        ::AdjustWindowRectExForDpi(&r, kWindowStyle, FALSE, 0, dpi);
        return SIZE{r.right - r.left, r.bottom - r.top};
    }
    void Resize(int newScale, const RECT* around);
    void Zoom(int step);
    void ToggleFullscreen();
    void Paint(HDC dc, const TBitmap& frame);
    void Show(const TBitmap& frame) {
        if (!hwnd) return;
        HDC dc = ::GetDC(hwnd);
        Paint(dc, frame);
        ::ReleaseDC(hwnd, dc);
    }
    const TBitmap& Shown() const { return pause.Paused() ? pausedFrame : lastFrame; }

    void OnKey(WPARAM vk, LPARAM lp, bool down);
    void Carry(Command command);
    void Away() { PauseChanged(pause.SetAway(minimized || unfocused)); }
    void PauseChanged(bool changed);
    void SetMuted(bool muted);
    void PollPads();
};

LRESULT CALLBACK Win32Host::State::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
    }
    if (auto* s = reinterpret_cast<State*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA)); s && s->hwnd == hwnd)
        return s->Handle(msg, wp, lp);
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT Win32Host::State::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CLOSE:
            closed = true;  // the window goes with the host
            return 0;
        case WM_ERASEBKGND: return 1;  // every pixel is painted
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = ::BeginPaint(hwnd, &ps);
            repaintAll = true;
            Paint(dc, Shown());
            ::EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_SIZE:
            repaintAll = true;
            minimized = wp == SIZE_MINIMIZED;
            Away();
            return 0;
        case WM_ACTIVATE:
            unfocused = LOWORD(wp) == WA_INACTIVE;
            if (unfocused) input.ReleaseAll();
            Away();
            return 0;
        case WM_DPICHANGED: {
            // The frame changes with the display's DPI; the picture keeps its scale.
            const auto* suggested = reinterpret_cast<const RECT*>(lp);
            if (!fullscreen) {
                const SIZE outer = OuterSize(clientWidth * scale, clientHeight * scale, HIWORD(wp));
                ::SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, outer.cx, outer.cy,
                               SWP_NOZORDER | SWP_NOACTIVATE);
            }
            return 0;
        }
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

void Win32Host::State::OnKey(WPARAM vk, LPARAM lp, bool down) {
    const Key key = KeyOfVirtualKey(vk, lp & (1 << 24));
    if (key == Key::None) return;
    const std::uint8_t mods =
        std::uint8_t((::GetKeyState(VK_CONTROL) < 0 ? kCtrl : 0) | (::GetKeyState(VK_MENU) < 0 ? kAlt : 0));
    // Bit 30: the key was already down (auto-repeat).
    Command command;
    if (input.OnKey(key, mods, down, down && (lp & (1 << 30)), command)) Carry(command);
}

void Win32Host::State::Carry(Command command) {
    switch (command) {
        case Command::Pause: PauseChanged(pause.Toggle()); break;
        case Command::Mute: SetMuted(!settings.muted); break;
        case Command::ZoomOut: Zoom(-1); break;
        case Command::ZoomIn: Zoom(+1); break;
        case Command::FullScreen: ToggleFullscreen(); break;
        default: break;
    }
}

void Win32Host::State::PauseChanged(bool changed) {
    if (!changed) return;
    if (pause.Paused()) {
        // Keys let go while the game cannot see them would stay held.
        input.ReleaseAll();
        PausedPicture(lastFrame, pausedFrame);
    }
    Show(Shown());
}

void Win32Host::State::SetMuted(bool muted) {
    settings.muted = muted;
    if (mixer) mixer->SetMuted(muted);
    // Only the setting is lost when it cannot be kept: no box.
    KeepSettings(settingsStore, settings, Narrow(title), settingsError);
}

void Win32Host::State::Resize(int newScale, const RECT* around) {
    scale = newScale;
    repaintAll = true;
    const SIZE outer = OuterSize(clientWidth * scale, clientHeight * scale, Dpi());
    RECT now{};
    ::GetWindowRect(hwnd, &now);
    const RECT work = WorkAreaOf(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST));
    const RECT& centre = around ? *around : now;
    // Same centre, moved back inside the work area where it fits.
    const int x = std::clamp(int((centre.left + centre.right - outer.cx) / 2), int(work.left),
                             std::max(int(work.left), int(work.right - outer.cx)));
    const int y = std::clamp(int((centre.top + centre.bottom - outer.cy) / 2), int(work.top),
                             std::max(int(work.top), int(work.bottom - outer.cy)));
    ::SetWindowPos(hwnd, nullptr, x, y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Host::State::Zoom(int step) {
    // Full screen always shows the largest scale; the window's comes back on leaving.
    if (!hwnd || fullscreen) return;
    const RECT work = WorkAreaOf(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST));
    const SIZE frame = OuterSize(0, 0, Dpi());
    const int largest = LargestScale(work.right - work.left - frame.cx, work.bottom - work.top - frame.cy,
                                     clientWidth, clientHeight);
    const int next = std::clamp(scale + step, 1, std::max(largest, scale));
    if (next != scale) Resize(next, nullptr);
}

void Win32Host::State::ToggleFullscreen() {
    if (!hwnd) return;
    repaintAll = true;
    if (!fullscreen) {
        windowed.length = sizeof windowed;
        ::GetWindowPlacement(hwnd, &windowed);
        MONITORINFO info{};
        info.cbSize = sizeof info;
        ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
        const RECT& r = info.rcMonitor;
        fullscreen = true;
        ::SetWindowLongPtrW(hwnd, GWL_STYLE, LONG_PTR(kFullscreenStyle | WS_VISIBLE));
        ::SetWindowPos(hwnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_FRAMECHANGED);
        return;
    }
    fullscreen = false;
    ::SetWindowLongPtrW(hwnd, GWL_STYLE, LONG_PTR(kWindowStyle | WS_VISIBLE));
    ::SetWindowPlacement(hwnd, &windowed);
    ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
}

void Win32Host::State::Paint(HDC dc, const TBitmap& frame) {
    RECT client{};
    ::GetClientRect(hwnd, &client);
    const Placement at = PlacePicture(client.right, client.bottom, clientWidth, clientHeight);
    const int w = std::min(frame.Width(), clientWidth);
    const int h = std::min(frame.Height(), clientHeight);
    if (w <= 0 || h <= 0) return;
    if (repaintAll) {
        // Black around the picture (full screen, a window larger than it).
        const HBRUSH black = HBRUSH(::GetStockObject(BLACK_BRUSH));
        const RECT pic{at.x, at.y, at.x + at.width, at.y + at.height};
        const RECT sides[4] = {{0, 0, client.right, pic.top},
                               {0, pic.bottom, client.right, client.bottom},
                               {0, pic.top, pic.left, pic.bottom},
                               {pic.right, pic.top, client.right, pic.bottom}};
        for (const RECT& r : sides)
            if (r.right > r.left && r.bottom > r.top) ::FillRect(dc, &r, black);
        repaintAll = false;
    }
    if (at.scale == 0) {
        // Allocates only when the size changes (entering full screen).
        if (sharpFrame.Width() != at.width || sharpFrame.Height() != at.height) {
            sharpFrame.SetSize(at.width, at.height);
            sharp.Prepare(clientWidth, clientHeight, at.width, at.height);
        }
        const PixelTarget target{reinterpret_cast<std::uint8_t*>(sharpFrame.ScanLine(0)), at.width * 4, at.width,
                                 at.height};
        sharp.Draw(frame, target, 0, 0);
        frameInfo.bmiHeader.biWidth = at.width;
        frameInfo.bmiHeader.biHeight = -at.height;
        ::SetDIBitsToDevice(dc, at.x, at.y, DWORD(at.width), DWORD(at.height), 0, 0, 0, UINT(at.height),
                            sharpFrame.ScanLine(0), &frameInfo, DIB_RGB_COLORS);
        return;
    }
    frameInfo.bmiHeader.biWidth = frame.Width();
    frameInfo.bmiHeader.biHeight = -frame.Height();  // top row first
    ::StretchDIBits(dc, at.x, at.y, w * at.scale, h * at.scale, 0, frame.Height() - h, w, h, frame.ScanLine(0),
                    &frameInfo, DIB_RGB_COLORS, SRCCOPY);
}

void Win32Host::State::PollPads() {
    const DWORD now = ::timeGetTime();
    if (padsPolled && now == padPolledAt) return;
    padsPolled = true;
    padPolledAt = now;
    const bool rescan = std::int32_t(now - padRescanAt) >= 0;
    if (rescan) padRescanAt = now + kPadRescanMs;
    for (DWORD i = 0; i < XUSER_MAX_COUNT; ++i) {
        if (!padConnected[i] && !rescan) continue;
        XINPUT_STATE state{};
        padConnected[i] = ::XInputGetState(i, &state) == ERROR_SUCCESS;
        const WORD buttons = padConnected[i] ? state.Gamepad.wButtons : 0;
        pads[i] = padConnected[i] ? PadStateOf(state.Gamepad) : PadState{};
        // The host's own commands on a button act when it goes down.
        const WORD pressed = WORD(buttons & ~padButtons[i]);
        padButtons[i] = buttons;
        for (const auto& [bit, control] : {std::pair{WORD(XINPUT_GAMEPAD_START), PadControl::Start},
                                           std::pair{WORD(XINPUT_GAMEPAD_BACK), PadControl::Back},
                                           std::pair{WORD(XINPUT_GAMEPAD_A), PadControl::A}})
            if (pressed & bit)
                if (const Binding* b = PadBinding(control); b && !IsGameKey(b->command)) Carry(b->command);
    }
}

Win32Host::Win32Host() : s_(std::make_unique<State>()) {
    // timeGetTime and the waits in whole milliseconds.
    ::timeBeginPeriod(1);
    s_->timer = ::CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
    if (!s_->timer) s_->timer = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    s_->frameInfo.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    s_->frameInfo.bmiHeader.biPlanes = 1;
    s_->frameInfo.bmiHeader.biBitCount = 32;
    s_->frameInfo.bmiHeader.biCompression = BI_RGB;
}

Win32Host::~Win32Host() {
    if (s_->hwnd) ::DestroyWindow(s_->hwnd);
    if (s_->bigIcon) ::DestroyIcon(s_->bigIcon);
    if (s_->smallIcon) ::DestroyIcon(s_->smallIcon);
    if (s_->timer) ::CloseHandle(s_->timer);
    ::timeEndPeriod(1);
}

void Win32Host::Close() { s_->closed = true; }
int Win32Host::Scale() const { return s_->scale; }
void Win32Host::SetTitle(const std::string& title) { s_->title = Widen(title); }
int Win32Host::ClientWidth() const { return s_->clientWidth; }
int Win32Host::ClientHeight() const { return s_->clientHeight; }
void* Win32Host::WindowHandle() { return s_->hwnd; }
std::string Win32Host::ExeDir() const { return s_->folders.gameDir; }
SaveStore& Win32Host::ScoreStore() { return s_->store; }

void Win32Host::CreateForm(const FormDesc& desc) {
    if (s_->hwnd) throw Exception("The form already exists");
    if (desc.clientWidth <= 0 || desc.clientHeight <= 0 || desc.clientWidth > 16384 || desc.clientHeight > 16384)
        throw Exception(Format("Invalid client size %d x %d", desc.clientWidth, desc.clientHeight));
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = State::WndProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // The executable's own icon (resource 1), where it has one.
    wc.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.lpszClassName = kWindowClass;
    if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw Exception(Format("Cannot create the window: error %lu", ::GetLastError()));

    s_->clientWidth = desc.clientWidth;
    s_->clientHeight = desc.clientHeight;
    s_->lastFrame.Canvas().Brush.Color = desc.color;
    s_->lastFrame.SetSize(desc.clientWidth, desc.clientHeight);
    PausedPicture(s_->lastFrame, s_->pausedFrame);

    // Opening scale and position on the primary display's work area.
    const HMONITOR primary = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    const RECT work = WorkAreaOf(primary);
    UINT dpiX = USER_DEFAULT_SCREEN_DPI;
    const SIZE frame = s_->OuterSize(0, 0, dpiX);
    const int usableW = work.right - work.left - frame.cx, usableH = work.bottom - work.top - frame.cy;
    s_->scale = std::min(StartScale(work.bottom - work.top, desc.clientHeight),
                         LargestScale(usableW, usableH, desc.clientWidth, desc.clientHeight));
    const SIZE outer = s_->OuterSize(desc.clientWidth * s_->scale, desc.clientHeight * s_->scale, dpiX);
    const std::wstring caption = Widen(desc.caption);
    // The State is the window's: WM_NCCREATE hands it over.
    s_->hwnd = nullptr;
    HWND hwnd = ::CreateWindowExW(0, kWindowClass, caption.c_str(), kWindowStyle,
                                  work.left + (work.right - work.left - outer.cx) / 2,
                                  work.top + (work.bottom - work.top - outer.cy) / 2, outer.cx, outer.cy, nullptr,
                                  nullptr, instance, s_.get());
    if (!hwnd) throw Exception(Format("Cannot create the window: error %lu", ::GetLastError()));
    s_->hwnd = hwnd;
    // On a display of another DPI the frame differs: the client keeps its size.
    s_->Resize(s_->scale, nullptr);
    if (desc.icon) SetIcon(*desc.icon);
}

void Win32Host::SetIcon(const TBitmap& icon) {
    if (!s_->hwnd || icon.Width() <= 0 || icon.Height() <= 0) return;
    // Black pixels are transparent: the colour bitmap's alpha says so.
    std::vector<std::uint32_t> argb(std::size_t(icon.Width()) * std::size_t(icon.Height()));
    for (int y = 0; y < icon.Height(); ++y)
        for (int x = 0; x < icon.Width(); ++x) {
            const std::uint32_t rgb = icon.ScanLine(y)[x] & 0xFFFFFF;
            argb[std::size_t(y) * std::size_t(icon.Width()) + std::size_t(x)] = rgb == 0 ? 0 : rgb | 0xFF000000u;
        }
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
    ::SendMessageW(s_->hwnd, WM_SETICON, ICON_BIG, LPARAM(made));
    ::SendMessageW(s_->hwnd, WM_SETICON, ICON_SMALL, LPARAM(made));
    if (s_->bigIcon) ::DestroyIcon(s_->bigIcon);
    s_->bigIcon = made;
}

int Win32Host::FormWidth() const {
    if (!s_->hwnd || s_->fullscreen) return s_->clientWidth + 6;
    RECT outer{}, client{};
    ::GetWindowRect(s_->hwnd, &outer);
    ::GetClientRect(s_->hwnd, &client);
    const int frame = (outer.right - outer.left) - (client.right - client.left);
    return frame > 0 ? s_->clientWidth + frame : s_->clientWidth + 6;
}

void Win32Host::Run(const IdleHandler& onIdle) {
    if (!s_->hwnd) throw Exception("The form has not been created");
    ::ShowWindow(s_->hwnd, SW_SHOW);
    ::UpdateWindow(s_->hwnd);
    s_->closed = false;
    MSG msg;
    while (!s_->closed) {
        while (!s_->closed && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                s_->closed = true;
                break;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (s_->closed) break;
        // Paused, the loop only waits for messages: no idle event, as behind
        // a modal box.
        if (s_->pause.Paused()) {
            ::WaitMessage();
            continue;
        }
        try {
            onIdle();
        } catch (const std::exception& e) {
            ShowError(e.what(), FileOf(e));
        }
    }
}

std::uint32_t Win32Host::timeGetTime() { return ::timeGetTime(); }

void Win32Host::WaitUntil(std::uint32_t due) {
    for (;;) {
        const auto ahead = std::int32_t(due - ::timeGetTime());
        if (ahead <= 0) return;
        if (!s_->timer) {
            ::MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(ahead), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        } else {
            // The counter turns within the current millisecond: the timer may
            // fire a little before `due`, and the loop then waits the rest.
            LARGE_INTEGER when{};
            when.QuadPart = -std::int64_t(ahead) * 10'000;
            ::SetWaitableTimer(s_->timer, &when, 0, nullptr, nullptr, FALSE);
            const DWORD woke =
                ::MsgWaitForMultipleObjectsEx(1, &s_->timer, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            if (woke == WAIT_OBJECT_0 + 1) return;  // a message: the caller looks again
            if (woke != WAIT_OBJECT_0) return;
        }
    }
}

std::uint32_t Win32Host::ClockSeed() {
    // Milliseconds of the local day.
    SYSTEMTIME t{};
    ::GetLocalTime(&t);
    return ((std::uint32_t(t.wHour) * 60u + t.wMinute) * 60u + t.wSecond) * 1000u + t.wMilliseconds;
}

std::int16_t Win32Host::GetKeyState(int vk) {
    if (s_->input.Holds(vk)) return kKeyHeld;
    // A paused game's controllers hold nothing either.
    if (s_->pause.Paused()) return 0;
    s_->PollPads();
    for (DWORD i = 0; i < XUSER_MAX_COUNT; ++i)
        if (s_->padConnected[i] && PadHolds(s_->pads[i], vk)) return kKeyHeld;
    return 0;
}

void Win32Host::Present(const TBitmap& backBuffer) {
    // Kept for WM_PAINT and a pause: a copy into memory that is already there.
    TBitmap& kept = s_->lastFrame;
    const int w = std::min(backBuffer.Width(), kept.Width());
    for (int y = 0; y < std::min(backBuffer.Height(), kept.Height()); ++y)
        std::memcpy(kept.ScanLine(y), backBuffer.ScanLine(y), std::size_t(w) * sizeof(std::uint32_t));
    s_->Show(s_->Shown());
}

void Win32Host::ShowError(const std::string& message, const std::string& file) {
    const std::string title = Narrow(s_->title);
    std::fprintf(stderr, "%s\n", ErrorLine(title, message, file).c_str());
    std::fflush(stderr);
    // Behind the box the game stands still, as when paused.
    ::MessageBoxW(s_->hwnd, Widen(WithFullStop(message)).c_str(), s_->title.c_str(),
                  MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

HRESULT Win32Host::DirectSoundCreate(const GUID* guid, IDirectSound** out, IUnknown* outer) {
    const HRESULT result = WaveOutDirectSoundCreate(guid, out, outer, s_->mixer);
    if (s_->mixer) s_->mixer->SetMuted(s_->settings.muted);
    // Not an error: the game plays on without sound. One line, so that a
    // player who expected sound knows why.
    if (result == DSERR_NODRIVER) {
        std::fprintf(stderr, "%s: No sound device (no wave output): the game runs silently\n",
                     Narrow(s_->title).c_str());
        std::fflush(stderr);
    }
    return result;
}

}  // namespace plat
