// Anti-aliased text with a real font: what it changes and what it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "gfx/text_aa.h"

namespace {

// Counts every allocation of the test binary, so that drawing can be shown
// to allocate nothing once warmed.
std::size_t g_allocations = 0;

}  // namespace

void* operator new(std::size_t n) {
    ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using plat::TBitmap;

plat::TFont FormFont(plat::TColor color) {
    plat::TFont font;
    font.Name = "ＭＳ Ｐゴシック";
    font.Height = -15;
    font.Color = color;
    return font;
}

// The target's cover: half the extent of the text in the doubled font.
plat::TSize Cover(const char* text) {
    TBitmap work;
    work.Canvas().Font.Name = "ＭＳ Ｐゴシック";
    work.Canvas().Font.SetSize(2 * FormFont(0).Size());
    const plat::TSize extent = work.Canvas().TextExtent(text);
    return {extent.cx / 2, extent.cy / 2};
}

void Fill(TBitmap& bmp, int w, int h, std::uint32_t pixel) {
    bmp.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bmp.ScanLine(y)[x] = pixel;
}

TEST(DrawTextAA, LimeOnBlackStaysInsideTheCover) {
    constexpr std::uint32_t kBack = 0x42000000;  // black, fourth byte set
    TBitmap target;
    Fill(target, 300, 60, kBack);
    gfx::DrawTextAA(target, 10, 20, FormFont(plat::clLime), "SCORE:0");
    const plat::TSize cover = Cover("SCORE:0");
    ASSERT_GT(cover.cx, 30);
    ASSERT_GE(cover.cy, 15);

    int lit = 0, bright = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 300; ++x) {
            const std::uint32_t p = target.ScanLine(y)[x];
            const bool inside = x >= 10 && x < 10 + cover.cx && y >= 20 && y < 20 + cover.cy;
            if (!inside) {
                EXPECT_EQ(p, kBack) << x << "," << y;
                continue;
            }
            EXPECT_EQ(p & 0xFFFF00FFu, kBack) << "only green may change, at " << x << "," << y;
            lit += p != kBack;
            bright += ((p >> 8) & 0xFF) >= 200;
        }
    EXPECT_GT(lit, 60);
    EXPECT_GT(bright, 10);
}

TEST(DrawTextAA, EmptyTextAndPositionsOffTheTargetChangeNothing) {
    struct Case {
        int x, y;
        const char* text;
    };
    const Case cases[] = {{10, 5, ""}, {300, 5, "HP:1"}, {10, 403, "HP:1"}, {5000, 5000, "おしまい！"}};
    for (const Case& c : cases) {
        TBitmap target;
        Fill(target, 300, 403, 0x11223344);
        gfx::DrawTextAA(target, c.x, c.y, FormFont(plat::clWhite), c.text);
        for (int y = 0; y < 403; ++y)
            for (int x = 0; x < 300; ++x) ASSERT_EQ(target.ScanLine(y)[x], 0x11223344u) << c.x << "," << c.y;
    }
}

// Cut at the right or bottom edge, the pixels that remain are the same as
// those drawn with room to spare.
TEST(DrawTextAA, CutTextKeepsItsPixels) {
    TBitmap wide;
    Fill(wide, 300, 60, 0);
    gfx::DrawTextAA(wide, 10, 5, FormFont(plat::clWhite), "ハイスコア:123");
    for (auto [w, h] : {std::pair{15, 60}, {40, 60}, {300, 12}, {33, 9}}) {
        TBitmap cut;
        Fill(cut, w, h, 0);
        gfx::DrawTextAA(cut, 10, 5, FormFont(plat::clWhite), "ハイスコア:123");
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(cut.ScanLine(y)[x], wide.ScanLine(y)[x]) << w << "x" << h;
    }
}

// The steps written out: render at twice the size into a fresh work bitmap,
// then reduce and mix.
void Reference(TBitmap& target, int x, int y, const plat::TFont& font, const char* text) {
    TBitmap work;
    work.Canvas().Font.Name = font.Name;
    work.Canvas().Font.SetSize(2 * font.Size());
    work.Canvas().Font.Style = font.Style;
    const plat::TSize extent = work.Canvas().TextExtent(text);
    const long long hw = std::min<long long>(extent.cx / 2, (long long)target.Width() - x);
    const long long hh = std::min<long long>(extent.cy / 2, (long long)target.Height() - y);
    if (hw <= 0 || hh <= 0) return;
    work.SetSize(int(2 * hw + 1), int(2 * hh + 1));
    work.Canvas().Brush.Style = plat::TBrushStyle::bsClear;
    work.Canvas().TextOut(0, 0, text);
    gfx::BlendCoverage(target, x, y, work, font.Color);
}

// Texts come back in new colours, at new places, cut differently, in other
// sizes and styles, more of them than are remembered: every call gives the
// bytes a fresh rendering gives.
TEST(DrawTextAA, ATextDrawnAgainGivesTheBytesOfAFreshRendering) {
    struct Call {
        int x, y;
        const char* text;
        int height;
        plat::TFontStyles style;
    };
    const Call calls[] = {
        {10, 5, "HP:1", -15, 0},        {10, 20, "SCORE:0", -15, 0},
        {10, 5, "HP:1", -15, 0},        {10, 20, "SCORE:1", -15, 0},
        {280, 5, "HP:1", -15, 0},       {10, 395, "SCORE:1", -15, 0},
        {10, 5, "HP:1", -20, 0},        {10, 5, "HP:1", -15, plat::fsBold},
        {130, 100, "ピコタマ", -15, 0}, {110, 120, "ハイスコア:0", -15, 0},
        {10, 5, "HP:1", -15, 0},        {-4, 20, "SCORE:1", -15, 0},
        {10, 20, "SCORE:1", -15, 0},    {10, 5, "HP:12", -15, 0},
    };
    TBitmap target, expected;
    Fill(target, 300, 403, 0x20406080);
    Fill(expected, 300, 403, 0x20406080);
    std::uint8_t shade = 0;
    for (const Call& c : calls) {
        shade = std::uint8_t(shade + 37);
        plat::TFont font = FormFont(plat::RGB(0, shade, std::uint8_t(255 - shade)));
        font.Height = c.height;
        font.Style = c.style;
        Reference(expected, c.x, c.y, font, c.text);
        gfx::DrawTextAA(target, c.x, c.y, font, c.text);
        for (int y = 0; y < 403; ++y)
            for (int x = 0; x < 300; ++x)
                ASSERT_EQ(target.ScanLine(y)[x], expected.ScanLine(y)[x]) << c.text << " at " << c.x << "," << c.y;
    }
}

TEST(DrawTextAA, AllocatesNothingOnceWarmed) {
    TBitmap target;
    Fill(target, 300, 403, 0);
    const plat::TFont font = FormFont(plat::clLime);
    gfx::DrawTextAA(target, 10, 5, font, "HP:9");
    gfx::DrawTextAA(target, 10, 20, font, "SCORE:123456");
    const std::size_t before = g_allocations;
    for (int frame = 0; frame < 3; ++frame) {
        gfx::DrawTextAA(target, 10, 5, font, "HP:9");
        gfx::DrawTextAA(target, 10, 20, font, "SCORE:12346");
    }
    EXPECT_EQ(g_allocations, before);
}

}  // namespace
