// How the fixed client area is shown on a screen of any size: whole-number
// scales, so every game pixel is a square block of screen pixels, wherever
// they fill at least 70 % of the height; on a small screen (1366 x 768
// gives 1x, a stamp in the middle) the largest size that fits, drawn sharp:
// each pixel enlarged to the next whole scale, then smoothed down (SharpScaler).
// The picture is centred with black around it. The game never sees any of
// this: it keeps drawing its client area.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/image/bitmap.h"

namespace plat {

// The scale a window opens at: the client's height takes about 85 % of the
// usable height of the display (leaving room for panels and the title bar),
// never less than 1. 1080 gives 2 and 2160 gives 4 for a 403-high client.
int StartScale(int usableHeight, int clientHeight);

// The largest scale whose window still fits the usable area, at least 1.
int LargestScale(int usableWidth, int usableHeight, int clientWidth, int clientHeight);

// A window's size: a whole scale of the client, or between two, drawn sharp.
struct WindowStep {
    int width = 0, height = 0;
    bool operator==(const WindowStep&) const = default;
};

// The sizes a window steps through (Ctrl+Minus, Ctrl+Plus) on a display with
// this usable area, smallest first: every whole scale that fits (1x always),
// and where 2x is more than the opening rule allows (StartScale 1: a
// 768-pixel screen), the size that rule asks for too, about 1.5x there,
// when it lies between whole scales. Square pixels, fitting the width.
std::vector<WindowStep> WindowSteps(int usableWidth, int usableHeight, int clientWidth, int clientHeight);

// The size a window opens at: StartScale's whole scale where it is 2 or
// more, else the largest step up to 85 % of the usable height.
WindowStep OpeningStep(int usableWidth, int usableHeight, int clientWidth, int clientHeight);

// The next step up (+1) or down (-1) from a window of `height`, which need
// not be one of the steps (a window moved from a larger screen); `current`
// itself when there is none that way.
WindowStep NextStep(const std::vector<WindowStep>& steps, const WindowStep& current, int direction);

// Where the picture goes on a surface of the given size: the largest whole
// scale that fits (at least 1), centred, where that fills at least 70 % of
// the surface's height; otherwise the largest size that fits with
// square pixels (to the nearest pixel), centred, and `scale` 0. A surface
// smaller than the client shows its top-left part.
struct Placement {
    int scale = 1;              // whole scale, or 0 for the sharp scaler's size
    int x = 0, y = 0;           // top-left of the picture on the surface; never negative
    int width = 0, height = 0;  // the picture's size on the surface
};
Placement PlacePicture(int surfaceWidth, int surfaceHeight, int clientWidth, int clientHeight);

// A 32-bit surface to draw on.
struct PixelTarget {
    std::uint8_t* pixels = nullptr;
    int pitch = 0;  // bytes per row
    int width = 0, height = 0;
};

// Nearest-neighbour enlargement of the top-left w x h of `src` (clipped to
// the bitmap) into `dst`: source pixel (x, y) becomes the scale x scale block
// at (x0 + x * scale, y0 + y * scale). Only what lies inside the target is
// written; pixel words are copied whole.
void ScaleCopy(const TBitmap& src, int w, int h, int scale, const PixelTarget& dst, int x0, int y0);

// One source row of n pixels enlarged `scale` times into `out` (n * scale
// words): the first row of a block, which the others copy.
void ExpandRow(const std::uint32_t* row, int n, int scale, std::uint32_t* out);

// A picture drawn at any size, edges kept crisp: as if every pixel were first
// enlarged to a square block of the next whole scale above the size and the
// result then resampled linearly down to it. Inside a block a screen pixel
// is the game pixel; only on a block's edge does it mix two neighbours.
// Prepare allocates (when the sizes change); Draw does not.
class SharpScaler {
public:
    void Prepare(int srcWidth, int srcHeight, int dstWidth, int dstHeight);
    // The top-left of `src` (the prepared source size, clipped to the bitmap)
    // onto `dst` at (x0, y0), clipped to the target.
    void Draw(const TBitmap& src, const PixelTarget& dst, int x0, int y0);

    // Per output column (or row): the two source pixels and the weight of the
    // second, 0..256.
    struct Tap {
        int a = 0, b = 0;
        int weight = 0;
    };
    static std::vector<Tap> Taps(int srcSize, int dstSize);

private:
    // Source row `y` resampled across into `out`.
    void ScaleRow(const TBitmap& src, int y, std::uint32_t* out) const;

    int srcWidth_ = 0, srcHeight_ = 0, dstWidth_ = 0, dstHeight_ = 0;
    std::vector<Tap> across_, down_;
    std::vector<std::uint32_t> rowA_, rowB_;  // the two source rows resampled across
};

}  // namespace plat
