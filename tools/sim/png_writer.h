#pragma once
#include <string>

#include "runtime/image/bitmap.h"

namespace sim {

// Writes the bitmap as an 8-bit RGB PNG through libpng, compressed. Returns
// false when the file cannot be written or this build has no PNG writer
// (the wasm build: PngWriterBuilt). With blackIsTransparent, black pixels are
// marked transparent (a tRNS chunk), as the game's sprites and icon treat them.
bool WritePng(const std::string& path, const plat::TBitmap& bmp, bool blackIsTransparent = false);
bool PngWriterBuilt();

}  // namespace sim
