#include "platform/windows/win32_view.h"

#include <algorithm>

namespace plat {

namespace {

constexpr DWORD kFullscreenStyle = WS_POPUP;

RECT WorkAreaOf(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!::GetMonitorInfoW(monitor, &info)) return RECT{0, 0, 1024, 768};
    return info.rcWork;
}

}  // namespace

Win32View::Win32View() {
    frameInfo_.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    frameInfo_.bmiHeader.biPlanes = 1;
    frameInfo_.bmiHeader.biBitCount = 32;
    frameInfo_.bmiHeader.biCompression = BI_RGB;
}

UINT Win32View::Dpi() const { return hwnd_ ? ::GetDpiForWindow(hwnd_) : USER_DEFAULT_SCREEN_DPI; }

SIZE Win32View::OuterSize(int w, int h, UINT dpi) const {
    RECT r{0, 0, w, h};
    ::AdjustWindowRectExForDpi(&r, kWindowStyle, FALSE, 0, dpi);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

SIZE Win32View::Usable(HMONITOR monitor, UINT dpi) const {
    const RECT work = WorkAreaOf(monitor);
    const SIZE frame = OuterSize(0, 0, dpi);
    return SIZE{work.right - work.left - frame.cx, work.bottom - work.top - frame.cy};
}

void Win32View::Open(int clientWidth, int clientHeight, RECT& outer) {
    clientWidth_ = clientWidth;
    clientHeight_ = clientHeight;
    const HMONITOR primary = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    const RECT work = WorkAreaOf(primary);
    const SIZE usable = Usable(primary, USER_DEFAULT_SCREEN_DPI);
    size_ = OpeningStep(usable.cx, usable.cy, clientWidth, clientHeight);
    const SIZE size = OuterSize(size_.width, size_.height, USER_DEFAULT_SCREEN_DPI);
    outer.left = work.left + (work.right - work.left - size.cx) / 2;
    outer.top = work.top + (work.bottom - work.top - size.cy) / 2;
    outer.right = outer.left + size.cx;
    outer.bottom = outer.top + size.cy;
}

void Win32View::Attach(HWND hwnd) {
    hwnd_ = hwnd;
    // Its display's DPI sets the frame, and so the room left for the client:
    // the opening size again, as Zoom's steps will have it.
    const SIZE usable = Usable(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), Dpi());
    Resize(OpeningStep(usable.cx, usable.cy, clientWidth_, clientHeight_));
}

std::vector<WindowStep> Win32View::Steps() const {
    const SIZE usable = Usable(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), Dpi());
    return WindowSteps(usable.cx, usable.cy, clientWidth_, clientHeight_);
}

void Win32View::Resize(const WindowStep& size) {
    size_ = size;
    repaintAll_ = true;
    const SIZE outer = OuterSize(size_.width, size_.height, Dpi());
    RECT now{};
    ::GetWindowRect(hwnd_, &now);
    const RECT work = WorkAreaOf(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST));
    // Same centre, moved back inside the work area where it fits.
    const int x = std::clamp(int((now.left + now.right - outer.cx) / 2), int(work.left),
                             std::max(int(work.left), int(work.right - outer.cx)));
    const int y = std::clamp(int((now.top + now.bottom - outer.cy) / 2), int(work.top),
                             std::max(int(work.top), int(work.bottom - outer.cy)));
    ::SetWindowPos(hwnd_, nullptr, x, y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32View::Zoom(int step) {
    // Full screen always shows the largest size; the window's comes back on leaving.
    if (!hwnd_ || fullscreen_) return;
    // A window already larger than its display (moved from a bigger one) may still shrink.
    const WindowStep next = NextStep(Steps(), size_, step);
    if (next != size_) Resize(next);
}

void Win32View::ToggleFullscreen() {
    if (!hwnd_) return;
    repaintAll_ = true;
    if (!fullscreen_) {
        windowed_.length = sizeof windowed_;
        ::GetWindowPlacement(hwnd_, &windowed_);
        MONITORINFO info{};
        info.cbSize = sizeof info;
        ::GetMonitorInfoW(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &info);
        const RECT& r = info.rcMonitor;
        fullscreen_ = true;
        ::SetWindowLongPtrW(hwnd_, GWL_STYLE, LONG_PTR(kFullscreenStyle | WS_VISIBLE));
        ::SetWindowPos(hwnd_, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_FRAMECHANGED);
        return;
    }
    fullscreen_ = false;
    ::SetWindowLongPtrW(hwnd_, GWL_STYLE, LONG_PTR(kWindowStyle | WS_VISIBLE));
    ::SetWindowPlacement(hwnd_, &windowed_);
    ::SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
}

void Win32View::DpiChanged(UINT dpi, const RECT& suggested) {
    // The frame changes with the display's DPI; the picture keeps its scale.
    if (fullscreen_) return;
    const SIZE outer = OuterSize(size_.width, size_.height, dpi);
    ::SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, outer.cx, outer.cy,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

int Win32View::FrameWidth() const {
    if (!hwnd_ || fullscreen_) return 0;
    // The game lays its title out in the pixels of a 96-DPI window: the frame
    // this window has there, whatever the display's DPI (a 144-DPI frame
    // scaled back would be off by a rounding).
    return int(OuterSize(0, 0, USER_DEFAULT_SCREEN_DPI).cx);
}

void Win32View::Show(const TBitmap& frame) {
    if (!hwnd_) return;
    HDC dc = ::GetDC(hwnd_);
    Paint(dc, frame);
    ::ReleaseDC(hwnd_, dc);
}

void Win32View::Paint(HDC dc, const TBitmap& frame) {
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    const Placement at = PlacePicture(client.right, client.bottom, clientWidth_, clientHeight_);
    const int w = std::min(frame.Width(), clientWidth_);
    const int h = std::min(frame.Height(), clientHeight_);
    if (w <= 0 || h <= 0) return;
    if (repaintAll_) {
        // Black around the picture (full screen, a window larger than it).
        const HBRUSH black = HBRUSH(::GetStockObject(BLACK_BRUSH));
        const RECT pic{at.x, at.y, at.x + at.width, at.y + at.height};
        const RECT sides[4] = {{0, 0, client.right, pic.top},
                               {0, pic.bottom, client.right, client.bottom},
                               {0, pic.top, pic.left, pic.bottom},
                               {pic.right, pic.top, client.right, pic.bottom}};
        for (const RECT& r : sides)
            if (r.right > r.left && r.bottom > r.top) ::FillRect(dc, &r, black);
        repaintAll_ = false;
    }
    if (at.scale == 0) {
        // Allocates only when the size changes (a zoom, full screen).
        if (sharpFrame_.Width() != at.width || sharpFrame_.Height() != at.height) {
            sharpFrame_.SetSize(at.width, at.height);
            sharp_.Prepare(clientWidth_, clientHeight_, at.width, at.height);
        }
        const PixelTarget target{reinterpret_cast<std::uint8_t*>(sharpFrame_.ScanLine(0)), at.width * 4, at.width,
                                 at.height};
        sharp_.Draw(frame, target, 0, 0);
        frameInfo_.bmiHeader.biWidth = at.width;
        frameInfo_.bmiHeader.biHeight = -at.height;
        ::SetDIBitsToDevice(dc, at.x, at.y, DWORD(at.width), DWORD(at.height), 0, 0, 0, UINT(at.height),
                            sharpFrame_.ScanLine(0), &frameInfo_, DIB_RGB_COLORS);
        return;
    }
    frameInfo_.bmiHeader.biWidth = frame.Width();
    frameInfo_.bmiHeader.biHeight = -frame.Height();  // top row first
    ::StretchDIBits(dc, at.x, at.y, w * at.scale, h * at.scale, 0, frame.Height() - h, w, h, frame.ScanLine(0),
                    &frameInfo_, DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace plat
