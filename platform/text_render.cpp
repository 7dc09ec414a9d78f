// The canvas's text operations on top of the text engine.
#include <algorithm>
#include <climits>

#include "platform/bitmap.h"
#include "platform/text_engine.h"

namespace plat {

namespace {

// Mixes the font colour into the bitmap by each glyph pixel's coverage.
class BlendingSink final : public text::GlyphSink {
public:
    BlendingSink(TBitmap& bitmap, int x, int y, TColor color) : bitmap_(bitmap), x_(x), y_(y) {
        // The colour keeps red in its low byte while the bitmap's pixels keep blue there, so the
        // channels are split here once and put back in the other order by Put.
        const TColor rgb = ColorToRGB(color);
        blue_ = (rgb >> 16) & 0xFF;
        green_ = (rgb >> 8) & 0xFF;
        red_ = rgb & 0xFF;
    }

    void Put(int penX, int baseline, const text::GlyphImage& glyph) override {
        // Summed in 64 bits, since three ints could overflow; glyph.top counts upwards from the
        // baseline.
        const long long left = (long long)x_ + penX + glyph.left;
        const long long top = (long long)y_ + baseline - glyph.top;
        // The loops cover just the part of the glyph inside the bitmap: a width of 10 at left = -3
        // draws columns 3 to 9.
        const int y0 = int(std::max(0LL, -top));
        const int y1 = int(std::min<long long>(glyph.rows, bitmap_.Height() - top));
        const int x0 = int(std::max(0LL, -left));
        const int x1 = int(std::min<long long>(glyph.width, bitmap_.Width() - left));
        for (int gy = y0; gy < y1; ++gy) {
            std::uint32_t* row = bitmap_.ScanLine(int(top + gy));
            const std::uint8_t* coverage = glyph.coverage.data() + std::size_t(gy) * std::size_t(glyph.width);
            for (int gx = x0; gx < x1; ++gx) {
                const unsigned a = coverage[gx];
                if (a == 0) continue;
                std::uint32_t& pixel = row[left + gx];
                const std::uint32_t d = pixel;
                // The pixel's top byte stays as it was.
                pixel = (d & 0xFF000000u) | Mix(blue_, d & 0xFF, a) | (Mix(green_, (d >> 8) & 0xFF, a) << 8) |
                          (Mix(red_, (d >> 16) & 0xFF, a) << 16);
            }
        }
    }

private:
    // (paint * a + old * (255 - a)) / 255, rounded, without a division.
    static std::uint32_t Mix(unsigned paint, unsigned old, unsigned a) {
        // Paint 255 over 0 at coverage 128: v = 32768, and (32768 + 128) >> 8 gives 128.
        const unsigned v = paint * a + old * (255 - a) + 128;
        return (v + (v >> 8)) >> 8;
    }

    TBitmap& bitmap_;
    int x_;
    int y_;
    unsigned blue_, green_, red_;
};

}  // namespace

TSize TCanvas::TextExtent(std::string_view text) {
    // Without a sink the line is only measured.
    const text::LineBox box = text::LayOutLine(Font, text, nullptr);
    return TSize{box.width, box.ascent + box.descent};
}

void TCanvas::TextOut(int x, int y, std::string_view text) {
    // The background goes first because the glyphs blend with what is already there; other brush
    // styles leave the picture showing through.
    if (Brush.Style == TBrushStyle::bsSolid) {
        const TSize extent = TextExtent(text);
        // An end past INT_MAX stops there instead of wrapping to a negative edge.
        auto end = [](int from, int length) { return int(std::min<long long>((long long)from + length, INT_MAX)); };
        FillRect(TRect{x, y, end(x, extent.cx), end(y, extent.cy)});
    }
    BlendingSink sink(owner_, x, y, Font.Color);
    text::LayOutLine(Font, text, &sink);
}

}  // namespace plat
