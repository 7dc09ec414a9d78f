#include "gfx/text_aa.h"

#include <emmintrin.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "gfx/abitmap.h"
#include "gfx/blend_kernels.h"

namespace gfx {

namespace {

constexpr std::uint32_t kFourthByte = 0xFF000000u;

std::uint32_t KeepOf(const std::uint32_t* upper, const std::uint32_t* lower, int c) {
    const std::uint32_t sum = (upper[2 * c] & 0xFF) + (upper[2 * c + 1] & 0xFF) + (lower[2 * c] & 0xFF) +
                              (lower[2 * c + 1] & 0xFF);
    return sum / 4 + 1;
}

// One output row: `upper` and `lower` are the two work rows behind it, from
// the work column of the row's first pixel. SSE2 takes four pixels a step;
// every step's bytes equal the one-pixel formula's.
void BlendRow(std::uint32_t* dst, const std::uint32_t* upper, const std::uint32_t* lower, int count,
              std::uint32_t paint) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i blue = _mm_set1_epi32(0xFF);
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i one32 = _mm_set1_epi32(1);
    const __m128i full = _mm_set1_epi16(256);
    const __m128i fourth = _mm_set1_epi32(int(kFourthByte));
    const __m128i paint16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(paint)), zero);

    int c = 0;
    for (; c + 4 <= count; c += 4) {
        auto load = [](const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        // Blue of work columns 2c .. 2c + 7, the two rows added.
        const __m128i left = _mm_add_epi32(_mm_and_si128(load(upper + 2 * c), blue),
                                           _mm_and_si128(load(lower + 2 * c), blue));
        const __m128i right = _mm_add_epi32(_mm_and_si128(load(upper + 2 * c + 4), blue),
                                            _mm_and_si128(load(lower + 2 * c + 4), blue));
        // Neighbouring columns added: one sum per output pixel, then keep.
        const __m128i sums = _mm_madd_epi16(_mm_packs_epi32(left, right), ones);
        const __m128i keep = _mm_add_epi32(_mm_srli_epi32(sums, 2), one32);
        const __m128i keep16 = _mm_packs_epi32(keep, keep);
        const __m128i pairs = _mm_unpacklo_epi16(keep16, keep16);
        const __m128i keepLo = _mm_unpacklo_epi32(pairs, pairs);  // pixels 0, 1: four lanes each
        const __m128i keepHi = _mm_unpackhi_epi32(pairs, pairs);  // pixels 2, 3

        __m128i* out = reinterpret_cast<__m128i*>(dst + c);
        const __m128i target = _mm_loadu_si128(out);
        // t * keep + f * (256 - keep) stays below 65536: exact in 16-bit lanes.
        auto mix = [&](__m128i t, __m128i k) {
            return _mm_srli_epi16(
                _mm_add_epi16(_mm_mullo_epi16(t, k), _mm_mullo_epi16(paint16, _mm_sub_epi16(full, k))), 8);
        };
        const __m128i mixed = _mm_packus_epi16(mix(_mm_unpacklo_epi8(target, zero), keepLo),
                                               mix(_mm_unpackhi_epi8(target, zero), keepHi));
        _mm_storeu_si128(out, _mm_or_si128(_mm_andnot_si128(fourth, mixed), _mm_and_si128(fourth, target)));
    }
    for (; c < count; ++c) {
        const std::uint32_t keep = KeepOf(upper, lower, c);
        const std::uint32_t t = dst[c];
        dst[c] = (blend::MixPixel(t, paint, keep, 256 - keep) & ~kFourthByte) | (t & kFourthByte);
    }
}

}  // namespace

void BlendCoverage(plat::TBitmap& Target, int X, int Y, const plat::TBitmap& Work, plat::TColor Color) {
    long long hw = Work.Width() / 2;
    long long hh = (Work.Height() - 1) / 2;
    hw = std::min<long long>(hw, (long long)Target.Width() - X);
    hh = std::min<long long>(hh, (long long)Target.Height() - Y);
    // Callers never pass a negative position; should one come, the part
    // before the bitmap is left out rather than written outside it.
    const long long firstColumn = X < 0 ? -(long long)X : 0;
    const long long firstRow = Y < 0 ? -(long long)Y : 0;
    if (hw <= firstColumn || hh <= firstRow) return;

    std::uint8_t B, G, R;
    SplitColor(Color, B, G, R);
    const std::uint32_t paint = std::uint32_t(B) | (std::uint32_t(G) << 8) | (std::uint32_t(R) << 16);
    const int count = int(hw - firstColumn);
    for (int r = int(firstRow); r < hh; ++r) {
        // Work row 0 is never read: output row r comes from rows 2r + 1 and 2r + 2.
        const std::uint32_t* upper = Work.ScanLine(2 * r + 1) + 2 * firstColumn;
        const std::uint32_t* lower = Work.ScanLine(2 * r + 2) + 2 * firstColumn;
        std::uint32_t* row = Target.ScanLine(Y + r) + (X + firstColumn);
        BlendRow(row, upper, lower, count, paint);
    }
}

void DrawTextAA(plat::TBitmap& Target, int X, int Y, const plat::TFont& Font, std::string_view Text) {
    // Kept between calls so that drawing allocates nothing once warmed: it
    // only grows, and each call sizes and repaints it before reading it.
    static plat::TBitmap work;
    plat::TCanvas& canvas = work.Canvas();
    canvas.Font = plat::TFont{};
    canvas.Font.Name = Font.Name;
    canvas.Font.SetSize(int(std::clamp(2LL * Font.Size(), (long long)INT_MIN, (long long)INT_MAX)));
    canvas.Font.Style = Font.Style;
    canvas.Font.Color = plat::clBlack;
    canvas.Brush.Color = plat::clWhite;
    canvas.Brush.Style = plat::TBrushStyle::bsSolid;

    const plat::TSize extent = canvas.TextExtent(Text);
    // Work columns and rows past the target's right or bottom edge would never
    // be read, so they are neither allocated nor rendered.
    const long long hw = std::min<long long>(extent.cx / 2, (long long)Target.Width() - X);
    const long long hh = std::min<long long>(extent.cy / 2, (long long)Target.Height() - Y);
    if (hw <= 0 || hh <= 0) return;
    work.SetSize(int(2 * hw + 1), int(2 * hh + 1));  // white: the brush is still solid white
    canvas.Brush.Style = plat::TBrushStyle::bsClear;
    canvas.TextOut(0, 0, Text);
    BlendCoverage(Target, X, Y, work, Font.Color);
}

}  // namespace gfx
