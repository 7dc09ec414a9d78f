#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "runtime/image/bitmap.h"
#include "runtime/image/keyed_copy.h"

namespace plat {
namespace {

using keyed::kRgbBits;

// A colour value's bytes in pixel-word order: blue lowest, fourth byte 0.
std::uint32_t PixelWord(TColor color) {
    const std::uint32_t c = std::uint32_t(ColorToRGB(color));
    return (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16;
}

// Fills [left, right) of row y, clipped to the bitmap's columns.
void FillSpan(TBitmap& bmp, int y, std::int64_t left, std::int64_t right, std::uint32_t word) {
    left = std::max<std::int64_t>(left, 0);
    right = std::min<std::int64_t>(right, bmp.Width());
    if (left < right) std::fill_n(bmp.ScanLine(y) + left, right - left, word);
}

// The columns [first, last) of one row of a filled ellipse.
struct Span {
    std::int64_t first = 0, last = 0;
};

constexpr std::int64_t kEllipseLimit = std::int64_t(1) << 27;
constexpr std::int64_t kEllipseSmall = std::int64_t(1) << 15;

// Pixel (x, y) belongs to the ellipse when its centre lies inside the ellipse
// inscribed in the rectangle. In doubled coordinates, X = 2x + 1 - (l + r) and
// Y = 2y + 1 - (t + b), that is X²h² + Y²w² <= w²h²: exact integers, and
// symmetric about both axes, so a square gives a round disc that never
// touches the right or bottom edge.
//
// Wide holds w²h² and its neighbours: 128 bits for any size up to
// kEllipseLimit, 64 bits for sides below kEllipseSmall (every shape a game
// draws), where the same comparisons cost a fraction.
template <typename Wide>
class EllipseRows {
public:
    EllipseRows(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b)
        : l_(l), t_(t), r_(r), b_(b), w_(r - l), h_(b - t) {}

    Span Row(std::int64_t y) const {
        if (y < t_ || y >= b_) return {};
        const std::int64_t Y = 2 * y + 1 - (t_ + b_);
        const Wide room = Wide(w_ * w_) * Wide(h_ * h_ - Y * Y);  // X²h² must not exceed this
        auto fits = [&](std::int64_t X) { return Wide(X * X) * Wide(h_ * h_) <= room; };
        // X has the parity of w + 1; start from the floating estimate, then settle exactly.
        std::int64_t X =
            std::int64_t(double(w_) * std::sqrt(1.0 - double(Y) * double(Y) / (double(h_) * double(h_))));
        if ((X - w_ - 1) % 2 != 0) --X;
        while (fits(X + 2)) X += 2;
        while (X >= 0 && !fits(X)) X -= 2;
        if (X < 0) return {};
        return {(l_ + r_ - 1 - X) / 2, (l_ + r_ - 1 + X) / 2 + 1};
    }

private:
    std::int64_t l_, t_, r_, b_, w_, h_;
};

// The same rows for a shape of up to kMaxRows rows, worked out once before
// drawing: the half-widths of the upper half grow row by row, so one walk
// down to the middle settles every one of them with no square root, and the
// lower half mirrors the upper. Sides below kEllipseSmall.
class EllipseTable {
public:
    static constexpr std::int64_t kMaxRows = 256;

    EllipseTable(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b) : l_(l), t_(t), r_(r), h_(b - t) {
        const std::uint64_t w = std::uint64_t(r - l), h = std::uint64_t(h_);
        auto fits = [&](std::int64_t X, std::uint64_t room) { return std::uint64_t(X * X) * (h * h) <= room; };
        std::int64_t X = std::int64_t(w + 1) % 2;  // the narrowest half-width of the right parity
        for (std::int64_t i = 0; 2 * i + 1 <= h_; ++i) {
            const std::int64_t Y = 2 * i + 1 - h_;
            const std::uint64_t room = w * w * (h * h - std::uint64_t(Y * Y));
            if (!fits(X, room)) {
                half_[std::size_t(i)] = -1;
                continue;
            }
            while (fits(X + 2, room)) X += 2;
            half_[std::size_t(i)] = std::int32_t(X);
        }
    }

    Span Row(std::int64_t y) const {
        std::int64_t i = y - t_;
        if (i < 0 || i >= h_) return {};
        if (2 * i + 1 > h_) i = h_ - 1 - i;
        const std::int64_t X = half_[std::size_t(i)];
        if (X < 0) return {};
        return {(l_ + r_ - 1 - X) / 2, (l_ + r_ - 1 + X) / 2 + 1};
    }

private:
    std::int64_t l_, t_, r_, h_;
    std::array<std::int32_t, kMaxRows / 2> half_;
};

template <typename Rows>
void DrawEllipse(TBitmap& owner, const Rows& rows, std::int64_t t, std::int64_t b, bool outline, bool fill,
                 std::uint32_t pen, std::uint32_t brush) {
    const std::int64_t yEnd = std::min<std::int64_t>(b, owner.Height());
    for (std::int64_t y = std::max<std::int64_t>(t, 0); y < yEnd; ++y) {
        const Span row = rows.Row(y);
        Span inner = row;
        if (outline) {
            // The outline is every pixel with a neighbour outside the shape;
            // the rows are nested centred spans, so the rest is one span.
            const Span up = rows.Row(y - 1), down = rows.Row(y + 1);
            inner = {std::max({row.first + 1, up.first, down.first}),
                     std::min({row.last - 1, up.last, down.last})};
            if (inner.first >= inner.last) inner = {row.last, row.last};
            FillSpan(owner, int(y), row.first, inner.first, pen);
            FillSpan(owner, int(y), inner.last, row.last, pen);
        }
        if (fill) FillSpan(owner, int(y), inner.first, inner.last, brush);
    }
}

}  // namespace

void TCanvas::FillRect(const TRect& r) {
    if (Brush.Style == TBrushStyle::bsClear) return;
    TRect clip;
    if (!IntersectRect(clip, r, TRect{0, 0, owner_.Width(), owner_.Height()})) return;
    const std::uint32_t word = PixelWord(Brush.Color);
    for (int y = clip.Top; y < clip.Bottom; ++y) FillSpan(owner_, y, clip.Left, clip.Right, word);
}

void TCanvas::Ellipse(int left, int top, int right, int bottom) {
    const std::int64_t l = std::min(left, right), r = std::max(left, right);
    const std::int64_t t = std::min(top, bottom), b = std::max(top, bottom);
    const bool outline = Pen.Style != TPenStyle::psClear;
    const bool fill = Brush.Style != TBrushStyle::bsClear;
    if (l == r || t == b || (!outline && !fill)) return;
    if (std::max({-l, r, -t, b}) > kEllipseLimit) return;
    const std::uint32_t pen = PixelWord(Pen.Color), brush = PixelWord(Brush.Color);
    if (r - l < kEllipseSmall && b - t <= EllipseTable::kMaxRows)
        DrawEllipse(owner_, EllipseTable(l, t, r, b), t, b, outline, fill, pen, brush);
    else if (r - l < kEllipseSmall && b - t < kEllipseSmall)
        DrawEllipse(owner_, EllipseRows<std::uint64_t>(l, t, r, b), t, b, outline, fill, pen, brush);
    else
        DrawEllipse(owner_, EllipseRows<unsigned __int128>(l, t, r, b), t, b, outline, fill, pen, brush);
}

void TCanvas::Draw(int x, int y, const TBitmap& src) {
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t(x) + src.Width(), owner_.Width());
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t(y) + src.Height(), owner_.Height());
    if (left >= right || top >= bottom) return;
    const int n = int(right - left);
    const int sx = int(left - x);
    const std::uint32_t key = PixelWord(src.TransparentColor) & kRgbBits;

    // Drawing a bitmap onto itself must read each source row before it is overwritten.
    const bool self = &src == &owner_;
    const bool upwards = self && y > 0;
    const keyed::CopyRowFn copy = keyed::Best().copy;
    for (std::int64_t i = 0; i < bottom - top; ++i) {
        const int dy = int(upwards ? bottom - 1 - i : top + i);
        std::uint32_t* d = owner_.ScanLine(dy) + left;
        const std::uint32_t* s = src.ScanLine(dy - y) + sx;
        if (!src.Transparent) {
            std::memmove(d, s, std::size_t(n) * sizeof *d);
        } else if (self && y == 0 && x > 0) {
            for (int k = n - 1; k >= 0; --k)
                if ((s[k] & kRgbBits) != key) d[k] = s[k];
        } else {
            copy(d, s, n, key);
        }
    }
}

}  // namespace plat
