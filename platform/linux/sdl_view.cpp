/*
 * Draws the game's picture into the window's surface on the CPU and keeps the window's size at one
 * of its display's steps. Attach comes first: without a window, zooming, toggling and presenting
 * return at once. Present and Paint take the surface from Surface, place the picture with
 * PlacePicture, write pixels and hand the changed area to Update. repaintAll_ joins them: a change
 * of size or mode sets it, Surface then blackens everything, and Update shows the whole window
 * once and clears it.
 */
#include "platform/linux/sdl_view.h"

#include <SDL.h>

#include <algorithm>

#include "platform/host/window_scale.h"

namespace plat {

namespace {

// SDL_GetWindowDisplayIndex returns a negative number on failure; it is turned away here, so
// callers pass its result unchecked.
bool UsableBounds(int display, SDL_Rect& out) {
    return display >= 0 && SDL_GetDisplayUsableBounds(display, &out) == 0 && out.w > 0 && out.h > 0;
}

}  // namespace

int SdlView::OpeningScale(int clientWidth, int clientHeight) {
    // Windows open centred on the first display.
    SDL_Rect usable;
    if (!UsableBounds(0, usable)) return 1;
    // StartScale sees only the height, so LargestScale also holds the result to the display's
    // width.
    return std::min(StartScale(usable.h, clientHeight),
                    LargestScale(usable.w, usable.h, clientWidth, clientHeight));
}

void SdlView::Attach(SDL_Window* window, int clientWidth, int clientHeight, int scale) {
    window_ = window;
    clientWidth_ = clientWidth;
    clientHeight_ = clientHeight;
    // Set before the early return, so that leaving full screen has a size to restore even when the
    // display's bounds are unknown.
    size_ = {clientWidth * scale, clientHeight * scale};
    repaintAll_ = true;
    SDL_Rect usable;
    if (!window_ || !UsableBounds(SDL_GetWindowDisplayIndex(window_), usable)) return;
    const WindowStep opening = OpeningStep(usable.w, usable.h, clientWidth, clientHeight);
    if (opening == size_) return;
    size_ = opening;
    SDL_SetWindowSize(window_, size_.width, size_.height);
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

// SDL_WINDOW_FULLSCREEN_DESKTOP contains this bit, so the test also holds for the mode
// ToggleFullscreen sets.
bool SdlView::Fullscreen() const { return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN); }

void SdlView::Zoom(int step) {
    // Full screen always shows the largest scale; the window's comes back on leaving.
    if (!window_ || Fullscreen()) return;
    SDL_Rect usable;
    if (!UsableBounds(SDL_GetWindowDisplayIndex(window_), usable)) return;
    // A window already larger than its display (moved from a bigger one) may still shrink.
    const WindowStep next = NextStep(WindowSteps(usable.w, usable.h, clientWidth_, clientHeight_), size_, step);
    if (next == size_) return;

    int x = 0, y = 0, w = 0, h = 0, top = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &w, &h);
    SDL_GetWindowBordersSize(window_, &top, nullptr, nullptr, nullptr);
    const int newWidth = next.width;
    const int newHeight = next.height;
    // Same centre, moved back inside the usable area where it can be.
    const int newX =
        std::clamp(x + (w - newWidth) / 2, usable.x, std::max(usable.x, usable.x + usable.w - newWidth));
    // SDL's position is the client area's, so the title bar's height is kept free above it. With
    // usable.y 0, usable.h 1040, top 30, y 300 and a height going from 480 to 960, the centre
    // gives 60, within 30 to 80. std::max keeps the upper limit from falling below the lower,
    // which std::clamp forbids; a window too tall starts at the top.
    const int newY = std::clamp(y + (h - newHeight) / 2, usable.y + top,
                                std::max(usable.y + top, usable.y + usable.h - newHeight));
    size_ = next;
    SDL_SetWindowSize(window_, newWidth, newHeight);
    SDL_SetWindowPosition(window_, newX, newY);
    repaintAll_ = true;
}

// size_ stays untouched in full screen, so the last zoom step is what comes back.
void SdlView::ToggleFullscreen() {
    if (!window_) return;
    repaintAll_ = true;
    if (!Fullscreen()) {
        // The desktop's own mode: no mode switch, the picture is enlarged instead.
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    SDL_SetWindowFullscreen(window_, 0);
    // Not every window system gives the old size back by itself.
    SDL_SetWindowSize(window_, size_.width, size_.height);
}

SDL_Surface* SdlView::Surface() {
    if (!window_) return nullptr;
    // Fetched for every frame: a resize makes SDL's earlier surface invalid, so the pointer must
    // not be kept.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return nullptr;
    if (surface->w != surfaceWidth_ || surface->h != surfaceHeight_) {
        surfaceWidth_ = surface->w;
        surfaceHeight_ = surface->h;
        repaintAll_ = true;
    }
    // The flag stays set until Update has shown the result; if drawing stops before that, the next
    // call clears again.
    if (repaintAll_) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    return surface;
}

void SdlView::Update(SDL_Surface* surface, int x, int y, int w, int h) {
    if (repaintAll_) {
        SDL_UpdateWindowSurface(window_);
        repaintAll_ = false;
        return;
    }
    // Only the picture: in full screen the black around it is already there.
    const SDL_Rect rect{x, y, std::min(w, surface->w - x), std::min(h, surface->h - y)};
    if (rect.w > 0 && rect.h > 0) SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
}

void SdlView::Present(const TBitmap& frame) {
    SDL_Surface* surface = Surface();
    if (!surface) return;
    const Placement at = PlacePicture(surface->w, surface->h, clientWidth_, clientHeight_);
    const int w = std::min(frame.Width(), clientWidth_);
    const int h = std::min(frame.Height(), clientHeight_);
    if (w <= 0 || h <= 0) return;
    // Past this point every path must reach the unlock below.
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
    const bool native = surface->format->format == SDL_PIXELFORMAT_RGB888;
    if (at.scale == 0) {
        // A small screen filled: sharp scaling of the whole client area.
        sharp_.Prepare(clientWidth_, clientHeight_, at.width, at.height);
        if (frame.Width() >= clientWidth_ && frame.Height() >= clientHeight_) {
            if (native) {
                sharp_.Draw(frame, {pixels, surface->pitch, surface->w, surface->h}, at.x, at.y);
            } else {
                // Drawn in the back buffer's layout, then converted once.
                converted_.resize(std::size_t(at.width) * std::size_t(at.height));
                sharp_.Draw(
                    frame, {reinterpret_cast<std::uint8_t*>(converted_.data()), at.width * 4, at.width, at.height},
                    0, 0);
                // Only the part inside the surface is converted, but the source pitch stays that
                // of the full row.
                SDL_ConvertPixels(std::min(at.width, surface->w - at.x), std::min(at.height, surface->h - at.y),
                                  SDL_PIXELFORMAT_RGB888, converted_.data(), at.width * 4, surface->format->format,
                                  pixels + std::ptrdiff_t(at.y) * surface->pitch +
                                      std::ptrdiff_t(at.x) * surface->format->BytesPerPixel,
                                  surface->pitch);
            }
        }
    } else if (native) {
        // The back buffer's own layout: enlarged rows go straight in.
        ScaleCopy(frame, w, h, at.scale, {pixels, surface->pitch, surface->w, surface->h}, at.x, at.y);
    } else {
        const int shown = std::min(w * at.scale, surface->w - at.x);
        if (row_.size() < std::size_t(w) * std::size_t(at.scale))
            row_.resize(std::size_t(w) * std::size_t(at.scale));
        // Each source row is enlarged once and converted to `scale` surface rows: with at.y 10 and
        // scale 2, row 3 fills rows 16 and 17.
        for (int y = 0; y < h && at.y + y * at.scale < surface->h; ++y) {
            ExpandRow(frame.ScanLine(y), w, at.scale, row_.data());
            for (int r = at.y + y * at.scale; r < std::min(at.y + (y + 1) * at.scale, surface->h); ++r)
                SDL_ConvertPixels(shown, 1, SDL_PIXELFORMAT_RGB888, row_.data(), shown * 4,
                                  surface->format->format,
                                  pixels + std::ptrdiff_t(r) * surface->pitch +
                                      std::ptrdiff_t(at.x) * surface->format->BytesPerPixel,
                                  surface->pitch);
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    // At scale 0 the products below would be empty, so the placement's own size is used.
    if (at.scale == 0)
        Update(surface, at.x, at.y, at.width, at.height);
    else
        Update(surface, at.x, at.y, w * at.scale, h * at.scale);
}

void SdlView::Paint(TColor color) {
    // Makes Surface blacken the surroundings and Update show the whole window.
    repaintAll_ = true;
    SDL_Surface* surface = Surface();
    if (!surface) return;
    const Placement at = PlacePicture(surface->w, surface->h, clientWidth_, clientHeight_);
    // Red is the low byte: 0x102030 gives red 0x30, green 0x20 and blue 0x10.
    const auto c = std::uint32_t(ColorToRGB(color));
    SDL_Rect picture{at.x, at.y, at.width, at.height};
    SDL_FillRect(surface, &picture, SDL_MapRGB(surface->format, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    Update(surface, 0, 0, surface->w, surface->h);
}

}  // namespace plat
