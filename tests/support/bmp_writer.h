// Builds Windows bitmap files in memory, field by field, so that tests can
// write every variant (and every broken one) without sample files.
#pragma once
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Each test names only the fields that matter to its file; the rest keep
// their defaults, which this warning would forbid in designated initialisers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace bmptest {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3;

struct BmpParts {
    std::uint32_t infoSize = 40;  // 12 writes the core header
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative: top-down
    std::uint16_t bpp = 24;
    std::uint32_t compression = kRgb;
    std::uint32_t colorsUsed = 0;
    std::vector<std::uint32_t> masks;         // after a 40-byte header, inside a larger one
    std::vector<std::uint32_t> palette;       // 0xRRGGBB; three bytes each under the core header
    Bytes data;                               // the pixel data as stored
    std::optional<std::uint32_t> dataOffset;  // default: right after the palette
};

Bytes WriteBmp(const BmpParts& parts);

// Packs rows of values (palette indices, or whole pixel values for 16, 24
// and 32 bits, little-endian) into rows padded to 4 bytes, in file order.
Bytes PackRows(const std::vector<std::vector<std::uint32_t>>& topFirst, int bpp, bool topDown = false);

void Put16(Bytes& b, std::size_t at, std::uint16_t v);
void Put32(Bytes& b, std::size_t at, std::uint32_t v);

// A valid file of each kind the loader reads, with the pixels it must give.
struct Sample {
    std::string name;
    Bytes file;
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // top row first
};
std::vector<Sample> AllSamples();
inline void PrintTo(const Sample& s, std::ostream* os) { *os << s.name; }

}  // namespace bmptest
