// The picture in the game's window: the client area enlarged by a
// whole-number scale (window_scale.h) and drawn with GDI, zoomed a scale at a
// time, or full screen on the window's monitor (drawn sharp where a whole
// scale would leave most of the screen empty); black around the picture. The
// window's size follows the scale at every DPI.
#pragma once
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

    // The scale and the outer rectangle a window of this client size opens
    // at, centred on the primary display's work area.
    void Open(int clientWidth, int clientHeight, RECT& outer);
    // The window, once made: its size is set again for its display's DPI.
    void Attach(HWND hwnd);

    void Zoom(int step);
    void ToggleFullscreen();
    // The window's DPI changed to `dpi`; `suggested` is where Windows would put it.
    void DpiChanged(UINT dpi, const RECT& suggested);
    // Whatever lies around the picture is painted again with the next picture.
    void SizeChanged() { repaintAll_ = true; }

    // Draws the picture (the top-left client-size part of it) into the window.
    void Paint(HDC dc, const TBitmap& frame);
    void Show(const TBitmap& frame);

    int Scale() const { return scale_; }
    bool Fullscreen() const { return fullscreen_; }
    // The window's frame, left and right together, in the game's pixels.
    int FrameWidth() const;

private:
    UINT Dpi() const;
    // The outer size of a window whose client area is w x h.
    SIZE OuterSize(int w, int h, UINT dpi) const;
    void Resize(int newScale);

    HWND hwnd_ = nullptr;
    int clientWidth_ = 0, clientHeight_ = 0;
    int scale_ = 1;
    bool fullscreen_ = false;
    WINDOWPLACEMENT windowed_{};
    bool repaintAll_ = true;
    BITMAPINFO frameInfo_{};
    // Full screen on a screen a whole scale would leave mostly empty: the
    // picture drawn sharp at the size that fits, then copied as it is.
    SharpScaler sharp_;
    TBitmap sharpFrame_;
};

}  // namespace plat
