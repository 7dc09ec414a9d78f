#include "tests/support/bmp_writer.h"

#include <algorithm>

namespace bmptest {

// Overwrites two bytes that must already exist, low byte first; at() throws std::out_of_range
// instead of growing the vector.
void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b.at(at) = std::uint8_t(v);
    b.at(at + 1) = std::uint8_t(v >> 8);
}

// Same contract as Put16 for four bytes: 0x11223344 is stored as 44 33 22 11. If the range runs
// past the end, the bytes before it are already changed when at() throws.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = std::uint8_t(v >> (8 * i));
}

namespace {

// Grows the vector first, because Put16 only writes inside the current size.
void Append16(Bytes& b, std::uint16_t v) {
    b.resize(b.size() + 2);
    Put16(b, b.size() - 2, v);
}

void Append32(Bytes& b, std::uint32_t v) {
    b.resize(b.size() + 4);
    Put32(b, b.size() - 4, v);
}

}  // namespace

// The fields are written strictly in file order, so each append fixes the position of all that
// follow. Sizes known only later start as zeros and are patched at byte 2 (file size) and byte 10
// (pixel offset).
Bytes WriteBmp(const BmpParts& p) {
    Bytes b = {'B', 'M'};
    Append32(b, 0);  // file size, patched below
    Append32(b, 0);
    Append32(b, 0);  // pixel data offset, patched below
    Append32(b, p.infoSize);
    // The 12-byte header has 16-bit dimensions and no room for compression, colour count or masks,
    // so those parts are ignored here. A height of -3 would be stored as 65533, which is why no
    // top-down sample uses this header.
    if (p.infoSize == 12) {
        Append16(b, std::uint16_t(p.width));
        Append16(b, std::uint16_t(p.height));
        Append16(b, 1);
        Append16(b, p.bpp);
    } else {
        // The info header begins at its own size field, already written, so this is byte 14 of the
        // file.
        const std::size_t start = b.size() - 4;
        Append32(b, std::uint32_t(p.width));
        Append32(b, std::uint32_t(p.height));
        Append16(b, 1);
        Append16(b, p.bpp);
        Append32(b, p.compression);
        // The stored image size follows the real data, even when width, height and bpp imply
        // another length.
        Append32(b, std::uint32_t(p.data.size()));
        Append32(b, 2835);  // 72 dpi
        Append32(b, 2835);
        // Taken from the parts and not from the palette's length, so the two can differ.
        Append32(b, p.colorsUsed);
        Append32(b, 0);
        if (p.infoSize > 40) {
            for (std::uint32_t m : p.masks) Append32(b, m);
            // Brings the header to exactly its declared size: with 108 bytes and three masks, 56
            // zero bytes follow. A mask list too long for the header would be cut off here.
            b.resize(start + p.infoSize, 0);
        }
    }
    // A 40-byte header has no mask fields, so the masks sit between it and the palette.
    if (p.infoSize == 40)
        for (std::uint32_t m : p.masks) Append32(b, m);
    // Palette entries are stored blue, green, red, with a fourth zero byte except under the
    // 12-byte header.
    for (std::uint32_t c : p.palette) {
        b.push_back(std::uint8_t(c));
        b.push_back(std::uint8_t(c >> 8));
        b.push_back(std::uint8_t(c >> 16));
        if (p.infoSize != 12) b.push_back(0);
    }
    // An explicit offset is written as given, even one that points back into the headers; the data
    // is still appended at the end.
    const std::uint32_t offset = p.dataOffset.value_or(std::uint32_t(b.size()));
    // Only an offset past the palette opens a gap, filled with a non-zero byte so that reading
    // pixels from the gap gives visibly wrong values.
    if (offset > b.size()) b.resize(offset, 0xEE);
    Put32(b, 10, offset);
    b.insert(b.end(), p.data.begin(), p.data.end());
    // Must come after the data is inserted, since it records the final length.
    Put32(b, 2, std::uint32_t(b.size()));
    return b;
}

// Rows arrive top first and leave bottom first unless topDown is set. Values must fit in bpp bits:
// below 8 bits a larger one would spill into its neighbour.
Bytes PackRows(const std::vector<std::vector<std::uint32_t>>& topFirst, int bpp, bool topDown) {
    Bytes out;
    for (std::size_t i = 0; i < topFirst.size(); ++i) {
        const auto& row = topFirst[topDown ? i : topFirst.size() - 1 - i];
        Bytes bytes;
        if (bpp <= 8) {
            // Rounds up to whole bytes: five 4-bit pixels take 20 bits, so 3 bytes. They start at
            // zero because pixels are OR-ed in.
            bytes.assign((row.size() * bpp + 7) / 8, 0);
            for (std::size_t x = 0; x < row.size(); ++x) {
                const std::size_t bit = x * bpp;
                // The leftmost pixel takes the highest bits. At 4 bits, x = 0 shifts by 4 and x =
                // 1 by 0; at 1 bit, the row 1 0 1 0 1 becomes 0xA8.
                bytes[bit / 8] |= std::uint8_t(row[x] << (8 - bpp - bit % 8));
            }
        } else {
            for (std::uint32_t v : row)
                for (int k = 0; k < bpp / 8; ++k) bytes.push_back(std::uint8_t(v >> (8 * k)));
        }
        // Pads to a multiple of four: five 24-bit pixels are 15 bytes and become 16.
        bytes.resize((bytes.size() + 3) / 4 * 4, 0);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

namespace {

using Rows = std::vector<std::vector<std::uint32_t>>;

// Channels of 0 or 255 only, so that every depth holds them exactly.
const std::vector<std::uint32_t> kColors = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00,
                                            0x0000FF, 0x00FFFF, 0xFF00FF, 0xFFFF00};
// An odd width, so that every depth needs row padding.
const Rows kImage = {{1, 1, 1, 2, 3}, {0, 0, 4, 5, 6}, {7, 7, 7, 7, 7}};
// Indices stay at 0 and 1, the only values one bit can hold.
const Rows kMono = {{1, 0, 1, 0, 1}, {0, 1, 1, 0, 0}, {1, 1, 0, 0, 1}};
// Neither colour is black or white, so a reader that ignored the palette would give wrong pixels.
const std::vector<std::uint32_t> kMonoColors = {0x123456, 0xFEDCBA};

// Starts with kColors, so kImage's indices mean the same in each palette size used. Later entries
// are filler; their carries past 24 bits are dropped when WriteBmp stores three bytes.
std::vector<std::uint32_t> Palette(std::size_t entries) {
    std::vector<std::uint32_t> p = kColors;
    for (std::size_t i = p.size(); i < entries; ++i) p.push_back(0x010203 * std::uint32_t(i));
    p.resize(entries);
    return p;
}

// kImage with each colour turned into a stored pixel value.
template <class Encode>
Rows Encoded(Encode encode) {
    // Works on a copy, as kImage also supplies the expected pixels.
    Rows rows = kImage;
    for (auto& row : rows)
        for (auto& v : row) v = encode(kColors[v]);
    return rows;
}

std::uint32_t R(std::uint32_t c) { return c >> 16 & 0xFF; }
std::uint32_t G(std::uint32_t c) { return c >> 8 & 0xFF; }
std::uint32_t B(std::uint32_t c) { return c & 0xFF; }

Sample Make(std::string name, const BmpParts& parts, const Rows& image = kImage,
            const std::vector<std::uint32_t>& colors = kColors) {
    Sample s{std::move(name), WriteBmp(parts), int(image[0].size()), int(image.size()), {}};
    for (const auto& row : image)
        for (std::uint32_t v : row) s.pixels.push_back(colors[v]);
    return s;
}

}  // namespace

// The run-length samples at the end encode kImage by hand. In Rle8, "5, 7" is five pixels of index
// 7, "0, 3, 4, 5, 6, 0" is three literal pixels and a pad byte, "0, 0" ends a row and "0, 1" the
// bitmap. In Rle4 the literal run 0x45, 0x60 already fills an even number of bytes and needs no
// pad.
std::vector<Sample> AllSamples() {
    // Keeps the top five bits of each channel: 0xFFFF00 becomes 0x7FE0.
    const auto rgb555 = [](std::uint32_t c) { return R(c) >> 3 << 10 | G(c) >> 3 << 5 | B(c) >> 3; };
    const auto rgb565 = [](std::uint32_t c) { return R(c) >> 3 << 11 | G(c) >> 2 << 5 | B(c) >> 3; };
    // Scales so that 255 maps to 1023 exactly; a plain shift by two would stop at 1020.
    const auto ten = [](std::uint32_t v) { return v * 1023 / 255; };
    const auto rgb101010 = [&](std::uint32_t c) { return ten(R(c)) << 20 | ten(G(c)) << 10 | ten(B(c)); };
    const auto asIs = [](std::uint32_t c) { return c; };
    // Fills the fourth byte, which the expected pixels leave at zero, so a reader that lets it
    // through fails.
    const auto junkFourth = [](std::uint32_t c) { return c | 0xA5000000; };
    const auto bgrOrder = [](std::uint32_t c) { return R(c) | G(c) << 8 | B(c) << 16; };
    const std::vector<std::uint32_t> masks565 = {0xF800, 0x07E0, 0x001F};

    std::vector<Sample> s;
    s.push_back(Make("Mono",
                     {.width = 5, .height = 3, .bpp = 1, .palette = kMonoColors, .data = PackRows(kMono, 1)},
                     kMono, kMonoColors));
    s.push_back(Make(
        "FourBitShortPalette",
        {.width = 5, .height = 3, .bpp = 4, .colorsUsed = 8, .palette = Palette(8), .data = PackRows(kImage, 4)}));
    // With colorsUsed left at 0, the palette has to hold all 256 entries.
    s.push_back(Make("EightBit",
                     {.width = 5, .height = 3, .bpp = 8, .palette = Palette(256), .data = PackRows(kImage, 8)}));
    // The negative height and PackRows' topDown flag must go together, or the image would come out
    // upside down.
    s.push_back(
        Make("EightBitTopDown",
             {.width = 5, .height = -3, .bpp = 8, .palette = Palette(256), .data = PackRows(kImage, 8, true)}));
    // Headers and palette end at byte 86, so the offset of 96 leaves ten filler bytes that a
    // reader must skip.
    s.push_back(Make("EightBitDataAfterGap", {.width = 5,
                                              .height = 3,
                                              .bpp = 8,
                                              .colorsUsed = 8,
                                              .palette = Palette(8),
                                              .data = PackRows(kImage, 8),
                                              .dataOffset = 14 + 40 + 32 + 10}));
    s.push_back(Make(
        "CoreMono",
        {.infoSize = 12, .width = 5, .height = 3, .bpp = 1, .palette = kMonoColors, .data = PackRows(kMono, 1)},
        kMono, kMonoColors));
    s.push_back(Make(
        "CoreFourBit",
        {.infoSize = 12, .width = 5, .height = 3, .bpp = 4, .palette = Palette(16), .data = PackRows(kImage, 4)}));
    s.push_back(Make("CoreEightBit", {.infoSize = 12,
                                      .width = 5,
                                      .height = 3,
                                      .bpp = 8,
                                      .palette = Palette(256),
                                      .data = PackRows(kImage, 8)}));
    s.push_back(
        Make("Core24", {.infoSize = 12, .width = 5, .height = 3, .bpp = 24, .data = PackRows(Encoded(asIs), 24)}));
    s.push_back(Make("Rgb555", {.width = 5, .height = 3, .bpp = 16, .data = PackRows(Encoded(rgb555), 16)}));
    s.push_back(Make("Bitfields565", {.width = 5,
                                      .height = 3,
                                      .bpp = 16,
                                      .compression = kBitfields,
                                      .masks = masks565,
                                      .data = PackRows(Encoded(rgb565), 16)}));
    // Differs from Bitfields565 only in the header size field: in both files the masks occupy
    // bytes 54 to 65.
    s.push_back(Make("Bitfields565In52ByteHeader", {.infoSize = 52,
                                                    .width = 5,
                                                    .height = 3,
                                                    .bpp = 16,
                                                    .compression = kBitfields,
                                                    .masks = masks565,
                                                    .data = PackRows(Encoded(rgb565), 16)}));
    s.push_back(Make("Rgb24", {.width = 5, .height = 3, .bpp = 24, .data = PackRows(Encoded(asIs), 24)}));
    s.push_back(
        Make("Rgb24TopDown", {.width = 5, .height = -3, .bpp = 24, .data = PackRows(Encoded(asIs), 24, true)}));
    // The masks are present but compression is kRgb, so they must not affect the 24-bit pixels.
    s.push_back(Make("Rgb24V5Header", {.infoSize = 124,
                                       .width = 5,
                                       .height = 3,
                                       .bpp = 24,
                                       .masks = masks565,
                                       .data = PackRows(Encoded(asIs), 24)}));
    s.push_back(Make("Rgb32FourthByteSet",
                     {.width = 5, .height = 3, .bpp = 32, .data = PackRows(Encoded(junkFourth), 32)}));
    s.push_back(Make("Bitfields32ReversedOrder", {.width = 5,
                                                  .height = 3,
                                                  .bpp = 32,
                                                  .compression = kBitfields,
                                                  .masks = {0x0000FF, 0x00FF00, 0xFF0000},
                                                  .data = PackRows(Encoded(bgrOrder), 32)}));
    s.push_back(Make("Bitfields32TenBitV4Header", {.infoSize = 108,
                                                   .width = 5,
                                                   .height = 3,
                                                   .bpp = 32,
                                                   .compression = kBitfields,
                                                   .masks = {0x3FF00000, 0x000FFC00, 0x3FF},
                                                   .data = PackRows(Encoded(rgb101010), 32)}));
    // The fourth mask covers the 0xA5 byte as alpha, and the expected pixels still hold colour
    // only.
    s.push_back(Make("Bitfields32AlphaIn56ByteHeader", {.infoSize = 56,
                                                        .width = 5,
                                                        .height = 3,
                                                        .bpp = 32,
                                                        .compression = kBitfields,
                                                        .masks = {0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000},
                                                        .data = PackRows(Encoded(junkFourth), 32)}));
    // Bottom row first; encoded runs, an absolute run with its pad byte, end of line, end of bitmap.
    s.push_back(Make("Rle8", {.width = 5,
                              .height = 3,
                              .bpp = 8,
                              .compression = kRle8,
                              .palette = Palette(256),
                              .data = {5, 7, 0, 0,                    //
                                       2, 0, 0, 3, 4, 5, 6, 0, 0, 0,  //
                                       3, 1, 1, 2, 1, 3, 0, 1}}));
    // Two-colour runs alternate their nibbles.
    s.push_back(Make("Rle4", {.width = 5,
                              .height = 3,
                              .bpp = 4,
                              .compression = kRle4,
                              .colorsUsed = 8,
                              .palette = Palette(8),
                              .data = {5, 0x77, 0, 0,                    //
                                       2, 0x00, 0, 3, 0x45, 0x60, 0, 0,  //
                                       3, 0x11, 2, 0x23, 0, 1}}));
    return s;
}

}  // namespace bmptest
