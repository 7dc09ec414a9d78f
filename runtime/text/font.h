// A font description as the drawing code uses it. Height < 0 is the character
// (em) height in pixels; Size is in points at 96 pixels per inch.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/image/colors.h"

namespace plat {

enum TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = std::uint8_t;  // a set of TFontStyle bits

constexpr std::uint8_t DEFAULT_CHARSET = 1;
constexpr std::uint8_t SHIFTJIS_CHARSET = 128;

class TFont {
public:
    std::string Name = "MS Sans Serif";
    int Height = -11;  // -Size * 96 / 72, rounded
    TFontStyles Style = 0;
    TColor Color = clBlack;
    std::uint8_t Charset = DEFAULT_CHARSET;

    // Size = round(-Height * 72 / 96); setting it stores Height = -round(Size * 96 / 72).
    int Size() const;
    void SetSize(int points);
};

}  // namespace plat
