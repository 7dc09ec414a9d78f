// The picture in the SDL window: the client area enlarged by a whole-number
// scale, or on a small screen (in full screen, or a window where 2x does not
// fit) as large as it fits, drawn sharp (window_scale.h), zoomed a step at a
// time or shown full screen (the keys are the input map's), and the row copy
// that presents it through the window surface (no GPU path, so no software
// OpenGL either).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/host/window_scale.h"
#include "runtime/image/bitmap.h"

struct SDL_Window;
struct SDL_Surface;

namespace plat {

class SdlView {
public:
    // The scale a window of this client size opens at on the main display.
    static int OpeningScale(int clientWidth, int clientHeight);

    // The window shows a clientWidth x clientHeight picture; created hidden
    // at `scale` times the client, it is given its opening size here (the
    // sharp one where 2x does not fit the display).
    void Attach(SDL_Window* window, int clientWidth, int clientHeight, int scale);

    // One step smaller (-1) or larger (+1) of the display's WindowSteps: whole
    // scales, and where 2x does not fit a sharp size between; nothing in full
    // screen.
    void Zoom(int step);
    // Full screen, or back to the window at its scale.
    void ToggleFullscreen();
    // The window's size changed: whatever lies around the picture is repainted.
    void SizeChanged() { repaintAll_ = true; }

    // Copies the top-left of the bitmap (up to the client size) onto the window.
    void Present(const TBitmap& frame);
    // The picture in one colour, black around it (an uncovered window).
    void Paint(TColor color);

    bool Fullscreen() const;

private:
    // The window surface, cleared to black when its size changed; null when
    // there is none.
    SDL_Surface* Surface();
    void Update(SDL_Surface* surface, int x, int y, int w, int h);

    SDL_Window* window_ = nullptr;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    WindowStep size_;  // the window's size when not in full screen
    bool repaintAll_ = true;
    int surfaceWidth_ = 0;
    int surfaceHeight_ = 0;
    // One enlarged row for surfaces that need a pixel conversion; grows only
    // when the scale does.
    std::vector<std::uint32_t> row_;
    // A small screen filled (full screen at 1366 x 768): the sharp scaler,
    // and its picture for surfaces that need a conversion.
    SharpScaler sharp_;
    std::vector<std::uint32_t> converted_;
};

}  // namespace plat
