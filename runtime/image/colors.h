// Colour values as the game's drawing code speaks them: red in bits 0-7,
// green in 8-15, blue in 16-23 (the reverse of a pixel word). Negative values
// name system colours and must go through ColorToRGB before use.
#pragma once
#include <cstdint>

namespace plat {

using TColor = std::int32_t;

constexpr TColor RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
// System colour "button face": index 15 of the system palette.
constexpr TColor clBtnFace = TColor(0xFF00000F);

// Resolves system colours to their RGB value; any other value comes back unchanged.
TColor ColorToRGB(TColor color);

}  // namespace plat
