// The canvas's text operations on top of the text engine.
#include <algorithm>
#include <climits>

#include "runtime/image/bitmap.h"
#include "runtime/text/glyph_blend.h"
#include "runtime/text/text_engine.h"

namespace plat {

namespace {

// Mixes the font colour into the bitmap by each glyph pixel's coverage.
class BlendingSink final : public text::GlyphSink {
public:
    BlendingSink(TBitmap& bitmap, int x, int y, TColor color) : bitmap_(bitmap), x_(x), y_(y) {
        const auto rgb = std::uint32_t(ColorToRGB(color));
        paint_ = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    }

    void Put(int penX, int baseline, const text::GlyphImage& glyph) override {
        // The glyph's rows and columns that fall on the bitmap, worked out in
        // 64 bits: near the ends of the int range the glyph's box may not fit in an int.
        const long long left = (long long)x_ + penX + glyph.left;
        const long long top = (long long)y_ + baseline - glyph.top;
        const long long y0 = std::max(0LL, -top), y1 = std::min<long long>(glyph.rows, bitmap_.Height() - top);
        const long long x0 = std::max(0LL, -left), x1 = std::min<long long>(glyph.width, bitmap_.Width() - left);
        if (x0 >= x1) return;
        for (long long gy = y0; gy < y1; ++gy) {
            std::uint32_t* row = bitmap_.ScanLine(int(top + gy)) + (left + x0);
            const std::uint8_t* coverage = glyph.coverage.data() + std::size_t(gy) * std::size_t(glyph.width) + x0;
            text::BlendGlyphRow(row, coverage, int(x1 - x0), paint_);
        }
    }

private:
    TBitmap& bitmap_;
    int x_;
    int y_;
    std::uint32_t paint_;
};

}  // namespace

TSize TCanvas::TextExtent(std::string_view text) const {
    const text::LineBox box = text::LayOutLine(Font, text, nullptr);
    return TSize{box.width, box.ascent + box.descent};
}

void TCanvas::TextOut(int x, int y, std::string_view text) {
    if (Brush.Style == TBrushStyle::bsSolid) {
        const TSize extent = TextExtent(text);
        auto end = [](int from, int length) {
            return int(std::min<long long>((long long)from + length, INT_MAX));
        };
        FillRect(TRect{x, y, end(x, extent.cx), end(y, extent.cy)});
    }
    BlendingSink sink(owner_, x, y, Font.Color);
    text::LayOutLine(Font, text, &sink);
}

}  // namespace plat
