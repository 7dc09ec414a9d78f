#include "runtime/image/bmp_decode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include "runtime/exception.h"

namespace plat {
namespace {

// 4096 x 4096: far beyond any sprite or screen, yet it stops a run-length
// file of a few bytes from asking for gigabytes, as such a file may legally
// leave all but a handful of its pixels unwritten.
constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 24;

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3;

[[noreturn]] void Invalid() { throw Exception("ビットマップイメージが不正です"); }

// Little-endian reads that treat every byte past the end as a broken file.
class Bytes {
public:
    explicit Bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint64_t Size() const { return bytes_.size(); }
    void Need(std::uint64_t at, std::uint64_t count) const {
        if (at > Size() || count > Size() - at) Invalid();
    }
    const std::uint8_t* At(std::uint64_t at) const {
        Need(at, 0);
        return bytes_.data() + at;
    }
    std::uint8_t U8(std::uint64_t at) const {
        Need(at, 1);
        return bytes_[at];
    }
    std::uint16_t U16(std::uint64_t at) const {
        Need(at, 2);
        return std::uint16_t(bytes_[at] | bytes_[at + 1] << 8);
    }
    std::uint32_t U32(std::uint64_t at) const {
        Need(at, 4);
        return std::uint32_t(bytes_[at]) | std::uint32_t(bytes_[at + 1]) << 8 |
               std::uint32_t(bytes_[at + 2]) << 16 | std::uint32_t(bytes_[at + 3]) << 24;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

// One colour channel of a 16- or 32-bit pixel, widened or narrowed to 8 bits.
class Channel {
public:
    explicit Channel(std::uint32_t mask) : mask_(mask) {
        if (mask == 0) return;  // a missing channel reads as 0
        shift_ = unsigned(std::countr_zero(mask));
        bits_ = unsigned(std::popcount(mask));
        const std::uint32_t field = mask >> shift_;
        if ((field & (field + 1)) != 0) Invalid();  // holes in the mask
    }

    std::uint32_t To8(std::uint32_t pixel) const {
        const std::uint32_t v = (pixel & mask_) >> shift_;
        if (bits_ >= 8) return v >> (bits_ - 8);
        if (bits_ == 0) return 0;
        // Repeating the bits keeps full intensity full: 5-bit 31 becomes 255.
        std::uint32_t wide = v;
        unsigned have = bits_;
        while (have < 8) {
            wide = wide << bits_ | v;
            have += bits_;
        }
        return wide >> (have - 8);
    }

private:
    std::uint32_t mask_;
    unsigned shift_ = 0;
    unsigned bits_ = 0;
};

struct Header {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool topDown = false;
    unsigned bpp = 0;
    std::uint32_t compression = kRgb;
    std::array<std::uint32_t, 3> masks{};  // red, green, blue
    // Indices past the file's palette read as black.
    std::array<std::uint32_t, 256> palette{};
    std::uint64_t dataOffset = 0;
};

bool KnownFormat(const Header& h) {
    switch (h.compression) {
        case kRgb: return h.bpp == 1 || h.bpp == 4 || h.bpp == 8 || h.bpp == 16 || h.bpp == 24 || h.bpp == 32;
        case kRle8: return h.bpp == 8 && !h.topDown;
        case kRle4: return h.bpp == 4 && !h.topDown;
        case kBitfields: return h.bpp == 16 || h.bpp == 32;
        default: return false;
    }
}

Header ReadHeader(const Bytes& f) {
    if (f.U8(0) != 'B' || f.U8(1) != 'M') Invalid();
    Header h;
    h.dataOffset = f.U32(10);
    constexpr std::uint64_t info = 14;
    const std::uint32_t infoSize = f.U32(info);
    f.Need(info, infoSize);
    std::uint64_t paletteAt = info + infoSize;
    std::uint64_t entrySize = 4;
    std::uint32_t colorsUsed = 0;

    if (infoSize == 12) {
        // The old core header: 16-bit sizes, always bottom-up, 3-byte palette entries.
        h.width = f.U16(info + 4);
        h.height = f.U16(info + 6);
        h.bpp = f.U16(info + 10);
        if (h.bpp > 8 && h.bpp != 24) Invalid();
        entrySize = 3;
    } else if (infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 108 || infoSize == 124) {
        const std::int32_t width = std::int32_t(f.U32(info + 4));
        const std::int32_t height = std::int32_t(f.U32(info + 8));
        if (width <= 0 || height == 0 || height == std::numeric_limits<std::int32_t>::min()) Invalid();
        h.width = std::uint64_t(width);
        h.topDown = height < 0;
        h.height = std::uint64_t(h.topDown ? -height : height);
        h.bpp = f.U16(info + 14);
        h.compression = f.U32(info + 16);
        colorsUsed = f.U32(info + 32);
        if (h.compression == kBitfields) {
            // The larger headers hold the masks themselves; the plain one is followed by them.
            for (std::uint64_t i = 0; i < 3; ++i) h.masks[i] = f.U32(info + 40 + 4 * i);
            if (infoSize == 40) paletteAt += 12;
        }
    } else {
        Invalid();
    }

    if (h.width == 0 || h.height == 0 || h.width * h.height > kMaxPixels) Invalid();
    if (!KnownFormat(h)) Invalid();
    // Pixels read from the headers' own bytes, or channels that are missing or
    // share bits, can only give meaningless colours.
    if (h.dataOffset < paletteAt) Invalid();
    if (h.compression == kBitfields) {
        const auto [r, g, b] = h.masks;
        if (r == 0 || g == 0 || b == 0 || (r & g) != 0 || (r & b) != 0 || (g & b) != 0) Invalid();
    }
    if (h.compression == kRgb && h.bpp == 16) h.masks = {0x7C00, 0x03E0, 0x001F};
    if (h.compression == kRgb && h.bpp == 32) h.masks = {0xFF0000, 0x00FF00, 0x0000FF};

    if (h.bpp <= 8) {
        std::uint64_t entries = std::uint64_t(1) << h.bpp;
        if (colorsUsed != 0) entries = std::min<std::uint64_t>(entries, colorsUsed);
        f.Need(paletteAt, entries * entrySize);
        const std::uint8_t* p = f.At(paletteAt);
        for (std::uint64_t i = 0; i < entries; ++i, p += entrySize)
            h.palette[i] = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
    }
    f.Need(h.dataOffset, 0);
    return h;
}

std::uint32_t* Row(DecodedBmp& out, std::uint64_t row) {
    return out.pixels.data() + row * std::uint64_t(out.width);
}

void ConvertRow(const Header& h, const Channel (&channels)[3], const std::uint8_t* src, std::uint32_t* dst) {
    const std::uint64_t w = h.width;
    auto masked = [&](std::uint32_t v) {
        return channels[2].To8(v) | channels[1].To8(v) << 8 | channels[0].To8(v) << 16;
    };
    switch (h.bpp) {
        case 1:
        case 4:
        case 8: {
            const unsigned perByte = 8 / h.bpp;
            const unsigned indexMask = (1u << h.bpp) - 1;
            for (std::uint64_t x = 0; x < w; ++x) {
                const unsigned shift = 8 - h.bpp * unsigned(x % perByte + 1);
                dst[x] = h.palette[(src[x / perByte] >> shift) & indexMask];
            }
            break;
        }
        case 16:
            for (std::uint64_t x = 0; x < w; ++x) dst[x] = masked(src[2 * x] | src[2 * x + 1] << 8);
            break;
        case 24:
            for (std::uint64_t x = 0; x < w; ++x, src += 3)
                dst[x] = std::uint32_t(src[0]) | std::uint32_t(src[1]) << 8 | std::uint32_t(src[2]) << 16;
            break;
        case 32:
            for (std::uint64_t x = 0; x < w; ++x, src += 4)
                dst[x] = masked(std::uint32_t(src[0]) | std::uint32_t(src[1]) << 8 | std::uint32_t(src[2]) << 16 |
                                std::uint32_t(src[3]) << 24);
            break;
    }
}

void DecodeRows(const Bytes& f, const Header& h, DecodedBmp& out) {
    const Channel channels[3] = {Channel(h.masks[0]), Channel(h.masks[1]), Channel(h.masks[2])};
    // Rows are padded to whole 32-bit words. The pixel cap keeps this product far from overflow.
    const std::uint64_t stride = (h.width * h.bpp + 31) / 32 * 4;
    f.Need(h.dataOffset, stride * h.height);
    out.pixels.resize(h.width * h.height);
    for (std::uint64_t r = 0; r < h.height; ++r)
        ConvertRow(h, channels, f.At(h.dataOffset + r * stride), Row(out, h.topDown ? r : h.height - 1 - r));
}

// Run-length data may skip pixels (delta, end of line, end of bitmap); those
// stay black. Runs that pass the right edge are cut there rather than wrapped,
// and anything after the last row is ignored.
void DecodeRle(const Bytes& f, const Header& h, DecodedBmp& out) {
    out.pixels.resize(h.width * h.height);
    const bool four = h.compression == kRle4;
    const std::uint8_t* p = f.At(h.dataOffset);
    const std::uint8_t* const end = f.At(f.Size());
    std::uint64_t x = 0, y = 0;  // y counts rows from the bottom

    auto put = [&](std::uint64_t count, auto index) {
        if (y < h.height && x < h.width) {
            std::uint32_t* row = Row(out, h.height - 1 - y) + x;
            const std::uint64_t visible = std::min(count, h.width - x);
            for (std::uint64_t i = 0; i < visible; ++i) row[i] = h.palette[index(i)];
        }
        x += count;
    };

    while (y < h.height) {
        if (end - p < 2) {
            if (p == end) return;  // no end-of-bitmap mark: the rest stays black
            Invalid();
        }
        const std::uint8_t count = p[0], code = p[1];
        p += 2;
        if (count != 0) {
            put(count, [&](std::uint64_t i) { return four ? (i % 2 ? code & 15 : code >> 4) : code; });
            continue;
        }
        switch (code) {
            case 0:  // end of line
                x = 0;
                ++y;
                break;
            case 1:  // end of bitmap
                return;
            case 2:  // delta
                if (end - p < 2) Invalid();
                x += p[0];
                y += p[1];
                p += 2;
                break;
            default: {  // absolute run, padded to a 16-bit boundary
                const std::ptrdiff_t bytes = four ? (code + 1) / 2 : code;
                if (end - p < bytes) Invalid();
                const std::uint8_t* run = p;
                put(code,
                    [&](std::uint64_t i) { return four ? (i % 2 ? run[i / 2] & 15 : run[i / 2] >> 4) : run[i]; });
                p += std::min(bytes + (bytes & 1), end - p);
            }
        }
    }
}

}  // namespace

DecodedBmp DecodeBmp(std::span<const std::uint8_t> file) {
    const Bytes f(file);
    const Header h = ReadHeader(f);
    DecodedBmp out;
    out.width = int(h.width);
    out.height = int(h.height);
    if (h.compression == kRle8 || h.compression == kRle4)
        DecodeRle(f, h, out);
    else
        DecodeRows(f, h, out);
    return out;
}

}  // namespace plat
