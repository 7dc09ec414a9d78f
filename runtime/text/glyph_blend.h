// Mixing a colour into 32-bit pixels by 8-bit glyph coverage.
#pragma once
#include <cstdint>

namespace plat::text {

// Blue, green and red bytes of `old` each become
// (paint * a + old * (255 - a)) / 255, rounded to nearest; the fourth byte
// stays. a = 0 leaves the pixel, a = 255 gives the paint. `paint` is a
// pixel word.
std::uint32_t MixCoverage(std::uint32_t old, std::uint32_t paint, unsigned a);

// MixCoverage over `count` pixels, each by its own coverage byte; the bytes
// are the same whatever instructions do the work.
void BlendGlyphRow(std::uint32_t* dst, const std::uint8_t* coverage, int count, std::uint32_t paint);

}  // namespace plat::text
