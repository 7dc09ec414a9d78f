#include "gfx/text_aa.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/abitmap.h"
#include "gfx/blend_kernels.h"

namespace gfx {

namespace {

constexpr std::uint32_t kFourthByte = 0xFF000000u;
constexpr std::uint16_t kNoInk = 256;

// The weight each covered target pixel keeps, row after row: what the work
// bitmap says about the text, whatever its colour.
struct Coverage {
    int width = 0, height = 0;
    std::vector<std::uint16_t> keep;
};

// Output pixel (c, r) weighs work columns 2c, 2c + 1 of work rows 2r + 1 and
// 2r + 2; work row 0 is never read.
void ReadCoverage(const plat::TBitmap& Work, int hw, int hh, Coverage& out) {
    out.width = hw;
    out.height = hh;
    out.keep.resize(std::size_t(hw) * std::size_t(hh));
    std::uint16_t* keep = out.keep.data();
    for (int r = 0; r < hh; ++r) {
        const std::uint32_t* upper = Work.ScanLine(2 * r + 1);
        const std::uint32_t* lower = Work.ScanLine(2 * r + 2);
        for (int c = 0; c < hw; ++c) {
            const std::uint32_t sum = (upper[2 * c] & 0xFF) + (upper[2 * c + 1] & 0xFF) + (lower[2 * c] & 0xFF) +
                                      (lower[2 * c + 1] & 0xFF);
            *keep++ = std::uint16_t(sum / 4 + 1);
        }
    }
}

// One output row: each pixel keeps `keep` of 256 and takes the rest from
// the paint. SSE2 takes four pixels a step, skipping steps without ink;
// every step's bytes equal the one-pixel formula's.
void MixRow(std::uint32_t* dst, const std::uint16_t* keep, int count, std::uint32_t paint) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(kNoInk);
    const __m128i fourth = _mm_set1_epi32(int(kFourthByte));
    const __m128i paint16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(paint)), zero);
    int c = 0;
    for (; c + 4 <= count; c += 4) {
        const __m128i keep4 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(keep + c));
        if ((_mm_movemask_epi8(_mm_cmpeq_epi16(keep4, full)) & 0xFF) == 0xFF) continue;  // no ink: unchanged
        const __m128i pairs = _mm_unpacklo_epi16(keep4, keep4);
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
        const std::uint32_t t = dst[c];
        dst[c] = (blend::MixPixel(t, paint, keep[c], 256 - keep[c]) & ~kFourthByte) | (t & kFourthByte);
    }
}

// Mixes the colour into Target by the coverage, whose top-left pixel stands
// at (X, Y) and which the caller has already cut at Target's right and
// bottom edges.
void MixCoverage(plat::TBitmap& Target, int X, int Y, const Coverage& cover, plat::TColor Color) {
    // Callers never pass a negative position; should one come, the part
    // before the bitmap is left out rather than written outside it.
    const long long firstColumn = X < 0 ? -(long long)X : 0;
    const long long firstRow = Y < 0 ? -(long long)Y : 0;
    if (cover.width <= firstColumn || cover.height <= firstRow) return;
    std::uint8_t B, G, R;
    SplitColor(Color, B, G, R);
    const std::uint32_t paint = std::uint32_t(B) | (std::uint32_t(G) << 8) | (std::uint32_t(R) << 16);
    const int count = int(cover.width - firstColumn);
    for (int r = int(firstRow); r < cover.height; ++r)
        MixRow(Target.ScanLine(Y + r) + (X + firstColumn),
               cover.keep.data() + std::size_t(r) * std::size_t(cover.width) + firstColumn, count, paint);
}

// The width and height, in target pixels, of what a work bitmap covers at
// (X, Y), cut at Target's right and bottom edges.
void CoverSize(const plat::TBitmap& Target, int X, int Y, long long workW, long long workH, int& hw, int& hh) {
    hw = int(std::max(0LL, std::min<long long>(workW / 2, (long long)Target.Width() - X)));
    hh = int(std::max(0LL, std::min<long long>((workH - 1) / 2, (long long)Target.Height() - Y)));
}

// The coverage of the texts drawn lately, so that a text drawn again (the
// HUD every frame, in a new colour each time; the title and game-over
// screens) is mixed from it instead of being rendered and reduced anew.
// The key is everything the coverage depends on: the font's name, size and
// style, the text, and the room left to the right and below it.
class TextCache {
public:
    const Coverage& Get(const plat::TBitmap& Target, int X, int Y, const plat::TFont& Font, std::string_view Text) {
        const int size = int(std::clamp(2LL * Font.Size(), (long long)INT_MIN, (long long)INT_MAX));
        const long long roomW = (long long)Target.Width() - X, roomH = (long long)Target.Height() - Y;
        ++clock_;
        Entry* victim = &entries_[0];
        for (Entry& e : entries_) {
            if (e.used && e.size == size && e.style == Font.Style && e.roomW == roomW && e.roomH == roomH &&
                e.text == Text && e.name == Font.Name) {
                e.used = clock_;
                return e.cover;
            }
            if (e.used < victim->used) victim = &e;
        }
        Entry& e = *victim;
        e.used = 0;  // until it holds the new text's coverage
        Render(Target, X, Y, Font.Name, size, Font.Style, Text, e.cover);
        // Every entry can hold what any has held, so that texts taking turns
        // in the entries (a score gaining a digit) allocate nothing once seen.
        ReserveAll(Font.Name.size(), Text.size(), e.cover.keep.size());
        e.name = Font.Name;
        e.text = Text;
        e.size = size;
        e.style = Font.Style;
        e.roomW = roomW;
        e.roomH = roomH;
        e.used = clock_;
        return e.cover;
    }

private:
    struct Entry {
        std::string name, text;
        int size = 0;
        plat::TFontStyles style = 0;
        long long roomW = 0, roomH = 0;
        std::uint64_t used = 0;  // 0: holds nothing
        Coverage cover;
    };

    void ReserveAll(std::size_t name, std::size_t text, std::size_t keep) {
        for (Entry& e : entries_) {
            e.name.reserve(std::max(e.name.capacity(), name));
            e.text.reserve(std::max(e.text.capacity(), text));
            e.cover.keep.reserve(std::max(e.cover.keep.capacity(), keep));
        }
    }

    // Renders the text at twice the size, black on white, into the work
    // bitmap and reduces it.
    void Render(const plat::TBitmap& Target, int X, int Y, const std::string& name, int size,
                plat::TFontStyles style, std::string_view Text, Coverage& out) {
        plat::TCanvas& canvas = work_.Canvas();
        canvas.Font = plat::TFont{};
        canvas.Font.Name = name;
        canvas.Font.SetSize(size);
        canvas.Font.Style = style;
        canvas.Font.Color = plat::clBlack;
        canvas.Brush.Color = plat::clWhite;
        canvas.Brush.Style = plat::TBrushStyle::bsSolid;
        const plat::TSize extent = canvas.TextExtent(Text);
        // Work columns and rows past the target's right or bottom edge would
        // never be read, so they are neither allocated nor rendered.
        int hw = 0, hh = 0;
        CoverSize(Target, X, Y, extent.cx, (long long)extent.cy + 1, hw, hh);
        if (hw <= 0 || hh <= 0) {
            out.width = out.height = 0;
            out.keep.clear();
            return;
        }
        work_.SetSize(2 * hw + 1, 2 * hh + 1);  // white: the brush is still solid white
        canvas.Brush.Style = plat::TBrushStyle::bsClear;
        canvas.TextOut(0, 0, Text);
        ReadCoverage(work_, hw, hh, out);
    }

    std::array<Entry, 4> entries_;
    plat::TBitmap work_;  // only grows: sized and repainted before each read
    std::uint64_t clock_ = 0;
};

}  // namespace

void BlendCoverage(plat::TBitmap& Target, int X, int Y, const plat::TBitmap& Work, plat::TColor Color) {
    int hw = 0, hh = 0;
    CoverSize(Target, X, Y, Work.Width(), Work.Height(), hw, hh);
    Coverage cover;
    ReadCoverage(Work, hw, hh, cover);
    MixCoverage(Target, X, Y, cover, Color);
}

void DrawTextAA(plat::TBitmap& Target, int X, int Y, const plat::TFont& Font, std::string_view Text) {
    // Kept between calls: drawing allocates nothing once a text has been seen.
    // One per drawing thread, as the text engine is.
    thread_local TextCache cache;
    MixCoverage(Target, X, Y, cache.Get(Target, X, Y, Font, Text), Font.Color);
}

}  // namespace gfx
