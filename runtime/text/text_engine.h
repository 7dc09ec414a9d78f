// Lays out and rasterises lines of text for the canvas: faces opened once,
// glyph images kept once rendered. Internal to the text library.
//
// Each thread that draws has an engine of its own (faces, caches and
// fontconfig's configuration): the game draws on one thread, and the board
// plays a game on each of its verifier threads at once.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/text/font.h"

namespace plat::text {

struct GlyphImage {
    int left = 0;  // pixels from the pen position to the image's left column
    int top = 0;   // pixels from the baseline up to the image's top row
    int width = 0;
    int rows = 0;
    int advance = 0;                     // whole pixels
    std::vector<std::uint8_t> coverage;  // width * rows, 0 = none, 255 = full ink
};

struct LineBox {
    int width = 0;    // sum of the advances, kerning applied
    int ascent = 0;   // baseline below the top of the line box
    int descent = 0;  // bottom of the line box below the baseline
};

class GlyphSink {
public:
    // `baseline` is measured from the top of the line box.
    virtual void Put(int penX, int baseline, const GlyphImage& glyph) = 0;

protected:
    ~GlyphSink() = default;
};

// Measures a line of UTF-8 text in `font` and, when a sink is given, hands it
// every glyph with its pen position. Characters the font lacks come from any
// installed face that has them. With no usable face at all the line is empty
// and its height a guess from the font height.
LineBox LayOutLine(const TFont& font, std::string_view utf8, GlyphSink* sink);

// The next character of UTF-8 text; malformed bytes read as U+FFFD one at a time.
char32_t NextCodePoint(std::string_view text, std::size_t& pos);

}  // namespace plat::text
