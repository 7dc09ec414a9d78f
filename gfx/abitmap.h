// The blend surface: a 32-bit bitmap with the fills and the colour-keyed
// alpha blend the game runs every frame.
//
// Alpha is the weight of the new paint out of 256; the old pixel keeps
// 256 - Alpha and the sum is divided by 256 rounding down, so Alpha 0 changes
// nothing. Rows are fetched through ScanLine; a blend over whole rows takes
// them as one run, since they lie end to end.
#pragma once
#include <cstdint>

#include "runtime/image/bitmap.h"
#include "runtime/image/colors.h"

namespace gfx {

class TABitmap : public plat::TBitmap {
public:
    // True when the bitmap has at least one column; the height is not consulted.
    bool HasPixels() const { return Width() > 0; }

    // Every pixel becomes (B, G, R, 0).
    void Fill(std::uint8_t R, std::uint8_t G, std::uint8_t B);

    // Blends Color over the rectangle, clipped to this bitmap: blue, green and
    // red become (d * (256 - Alpha) + p * Alpha) >> 8. The fourth byte is
    // blended towards 0 by the same weight, as if the paint carried a 0 there.
    void BlendFill(int X, int Y, int W, int H, plat::TColor Color, std::uint8_t Alpha);

    // Blends this bitmap's W x H rectangle at (SrcX, SrcY) onto Dest at (X, Y),
    // clipped to Dest. Source pixels whose blue, green and red equal those of
    // ColorToRGB(KeyColor) leave Dest alone; every other pixel's four bytes
    // become (s * Alpha + d * (256 - Alpha)) >> 8.
    //
    // Alpha above 256 is taken as 256, an exact copy. A source row outside
    // this bitmap throws the scan-line exception when it is reached, leaving
    // the rows before it blended; source columns outside this bitmap are not
    // drawn. Drawing onto this same bitmap with overlapping rectangles mixes
    // pixels in an unspecified order.
    void BlendDraw(int X, int Y, int W, int H, int SrcX, int SrcY, TABitmap& Dest,
                   plat::TColor KeyColor, std::uint16_t Alpha) const;
};

// The blue, green and red bytes of ColorToRGB(Color).
void SplitColor(plat::TColor Color, std::uint8_t& B, std::uint8_t& G, std::uint8_t& R);

// Clips the rectangle (X, Y, W, H) to a DestW x DestH bitmap and moves the
// source origin by what is cut off on the left and at the top. Returns false,
// changing nothing, when no pixel is left to draw: nothing of the rectangle
// inside the bitmap, W or H below 1, or a moved source origin beyond the
// 32-bit range (no bitmap holds such a column).
bool ClipBlit(int& SrcX, int& SrcY, int& W, int& H, int& X, int& Y, const int& DestW,
              const int& DestH);

}  // namespace gfx
