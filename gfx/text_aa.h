// Anti-aliased text: glyphs rendered at twice the size and reduced 2 x 2, so
// that their edges blend into whatever the bitmap already shows.
#pragma once
#include <string_view>

#include "runtime/image/bitmap.h"

namespace gfx {

// Draws one line of UTF-8 text in Font's name, style and colour (the size is
// Font's) with its top-left at (X, Y). Pixels no glyph touches keep all four
// bytes; the fourth byte is never changed. Text reaching past the right or
// bottom edge is cut there; an empty text changes nothing.
//
// Keeps the coverage of the last few texts between calls (a text drawn again
// in another colour is only mixed) and one work bitmap: call from the
// drawing thread only.
void DrawTextAA(plat::TBitmap& Target, int X, int Y, const plat::TFont& Font, std::string_view Text);

// The reduction and mix behind DrawTextAA. `Work` holds the text at twice
// the size, black on white; it covers Work.Width() div 2 columns and
// (Work.Height() - 1) div 2 rows of Target from (X, Y), cut at Target's
// edges. Output pixel (c, r) weighs the blue bytes of work columns 2c, 2c + 1
// of work rows 2r + 1, 2r + 2 into keep = sum div 4 + 1 (1 = full ink, 256 =
// none), and each of its blue, green and red bytes t becomes
// (t * keep + f * (256 - keep)) >> 8, f the byte of ColorToRGB(Color).
void BlendCoverage(plat::TBitmap& Target, int X, int Y, const plat::TBitmap& Work, plat::TColor Color);

}  // namespace gfx
