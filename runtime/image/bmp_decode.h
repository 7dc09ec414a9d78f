// Decoding of Windows bitmap files into 32-bit pixel words, apart from
// TBitmap so that it works on any byte buffer and never touches a bitmap
// until the whole file has been accepted.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace plat {

struct DecodedBmp {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // row 0 at the top, fourth byte 0
};

// Throws Exception("ビットマップイメージが不正です") for anything that is not
// a bitmap this decoder can read in full.
DecodedBmp DecodeBmp(std::span<const std::uint8_t> file);

}  // namespace plat
