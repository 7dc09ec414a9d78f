// The picture in the game's window: the client area enlarged by a
// whole-number scale, or where 2x does not fit the display (a 768-pixel
// screen) at the sharp size between (window_scale.h), drawn with GDI and
// zoomed a step at a time; or full screen on the window's monitor (drawn
// sharp where a whole scale would leave most of the screen empty); black
// around the picture. The window's size follows its step at every DPI.
#pragma once
#include <vector>

#include "platform/host/window_scale.h"
#include "runtime/image/bitmap.h"

// After the game's headers, whose names its macros (RGB) would take.
#include <windows.h>

namespace plat {

class Win32View {
public:
    // A fixed dialog: a caption with the close button, no sizing, no minimise or maximise.
    static constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;

    Win32View();

    // The size and the outer rectangle a window of this client size opens
    // at, centred on the primary display's work area.
    void Open(int clientWidth, int clientHeight, RECT& outer);
    // The window, once made: its size is set again for its display and DPI.
    void Attach(HWND hwnd);

    // One of the display's WindowSteps smaller (-1) or larger (+1); nothing
    // in full screen.
    void Zoom(int step);
    void ToggleFullscreen();
    // The window's DPI changed to `dpi`; `suggested` is where Windows would put it.
    void DpiChanged(UINT dpi, const RECT& suggested);
    // Whatever lies around the picture is painted again with the next picture.
    void SizeChanged() { repaintAll_ = true; }

    // Draws the picture (the top-left client-size part of it) into the window.
    void Paint(HDC dc, const TBitmap& frame);
    void Show(const TBitmap& frame);

    bool Fullscreen() const { return fullscreen_; }
    // The window's frame, left and right together, in the game's pixels:
    // as at 96 DPI, whatever the display's (0 in full screen).
    int FrameWidth() const;

private:
    UINT Dpi() const;
    // The outer size of a window whose client area is w x h.
    SIZE OuterSize(int w, int h, UINT dpi) const;
    // The room a client has on a display: its work area less the frame at `dpi`.
    SIZE Usable(HMONITOR monitor, UINT dpi) const;
    // The sizes the client may take on the window's display (WindowSteps).
    std::vector<WindowStep> Steps() const;
    void Resize(const WindowStep& size);

    HWND hwnd_ = nullptr;
    int clientWidth_ = 0, clientHeight_ = 0;
    WindowStep size_;  // the client's size when not in full screen
    bool fullscreen_ = false;
    WINDOWPLACEMENT windowed_{};
    bool repaintAll_ = true;
    BITMAPINFO frameInfo_{};
    // A size between whole scales (the window on a small screen, full
    // screen): the picture drawn sharp at that size, then copied as it is.
    SharpScaler sharp_;
    TBitmap sharpFrame_;
};

}  // namespace plat
