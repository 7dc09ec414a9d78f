/*
 * Pins clipping, filling and alpha blending of 32-bit bitmaps to exact results worked out by hand.
 * The clipping table needs no bitmap: it passes six coordinates by reference and checks what comes
 * back. The fill and blend tests build bitmaps with MakeBitmap or SetSize, run an operation, and
 * read the pixels back through At or Pixels. A pixel holds blue in its lowest byte, then green,
 * red and a fourth byte, while a plat::TColor holds red lowest, so expected values depend on that
 * swap.
 */
#include "gfx/abitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/exception.h"

namespace {

using gfx::TABitmap;

// Sets all four bytes of each pixel, so a test can later tell which ones were touched. With no
// rows or no columns nothing is written, which lets the empty-bitmap test use it for 5 x 0 and 0 x
// 5.
void MakeBitmap(TABitmap& bmp, int w, int h, std::uint32_t pixel) {
    bmp.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bmp.ScanLine(y)[x] = pixel;
}

// Gives a reference into the row itself, so tests both read and assign through it. The column is
// not checked here: callers keep x below the width.
std::uint32_t& At(TABitmap& bmp, int x, int y) { return bmp.ScanLine(y)[x]; }

// Copies row by row through ScanLine, so the result starts with row 0 and does not depend on how
// rows lie in memory.
std::vector<std::uint32_t> Pixels(TABitmap& bmp) {
    std::vector<std::uint32_t> all;
    for (int y = 0; y < bmp.Height(); ++y) all.insert(all.end(), bmp.ScanLine(y), bmp.ScanLine(y) + bmp.Width());
    return all;
}

// ---- ClipBlit ----

struct Rect {
    // The order matches the first six arguments of ClipBlit, so a brace list in the table reads
    // like the call.
    int SrcX, SrcY, W, H, X, Y;
    bool operator==(const Rect&) const = default;
};

// GoogleTest prints both rectangles through this operator when a comparison fails; without it the
// message would show raw bytes.
std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "src(" << r.SrcX << "," << r.SrcY << ") " << r.W << "x" << r.H << " at (" << r.X << "," << r.Y
              << ")";
}

struct ClipCase {
    const char* what;
    Rect in;
    // Destination columns run from 0 to destW - 1 and rows from 0 to destH - 1, so a position
    // equal to the extent is already outside.
    int destW, destH;
    std::optional<Rect> out;  // nullopt: refused
};

// GoogleTest finds this overload through the argument's namespace and uses it to describe the
// parameter, so it has to stay beside ClipCase.
void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.what; }

class ClipBlitTest : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipBlitTest, ClipsOrRefusesWithoutChangingAnything) {
    const ClipCase& c = GetParam();
    // ClipBlit rewrites its first six arguments in place, so it works on a copy and c.in stays
    // available for comparison.
    Rect r = c.in;
    const bool drawn = gfx::ClipBlit(r.SrcX, r.SrcY, r.W, r.H, r.X, r.Y, c.destW, c.destH);
    ASSERT_EQ(drawn, c.out.has_value()) << c.what;
    // A refused blit must leave all six values as they came in, so the input itself is the
    // expected result when out is empty.
    EXPECT_EQ(r, c.out.value_or(c.in)) << c.what;
}

// Each case gives source origin, size and position, then the destination extent. For the top left
// cut, X = -10 moves SrcX to 10 and shrinks W from 50 to 40; at the bottom right, 300 - 280 leaves
// 20 columns and 403 - 390 leaves 13 rows. The extreme cases need care with int sums: INT_MIN + 1
// plus INT_MAX is 0, which ends exactly at the edge, while 299 + INT_MAX does not fit an int. In
// the last case the cut of 10 would move the source origin beyond INT_MAX, so the blit is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipBlitTest,
    ::testing::Values(
        ClipCase{"inside", {0, 0, 50, 50, 100, 200}, 300, 403, Rect{0, 0, 50, 50, 100, 200}},
        ClipCase{"top left cut", {0, 0, 50, 50, -10, -20}, 300, 403, Rect{10, 20, 40, 30, 0, 0}},
        ClipCase{"bottom right cut", {0, 0, 50, 50, 280, 390}, 300, 403, Rect{0, 0, 20, 13, 280, 390}},
        ClipCase{"source origin moves from its own start",
                 {3, 4, 50, 50, -10, -20},
                 300,
                 403,
                 Rect{13, 24, 40, 30, 0, 0}},
        ClipCase{"one column left", {0, 0, 50, 50, -49, 0}, 300, 403, Rect{49, 0, 1, 50, 0, 0}},
        ClipCase{"one row at the bottom", {0, 0, 50, 50, 0, 402}, 300, 403, Rect{0, 0, 50, 1, 0, 402}},
        ClipCase{"wider on both sides", {0, 0, 500, 50, -10, 0}, 300, 403, Rect{10, 0, 300, 50, 0, 0}},
        ClipCase{"X at DestW", {0, 0, 50, 50, 300, 0}, 300, 403, std::nullopt},
        ClipCase{"Y at DestH", {0, 0, 50, 50, 0, 403}, 300, 403, std::nullopt},
        ClipCase{"ends at left edge", {0, 0, 50, 50, -50, 0}, 300, 403, std::nullopt},
        ClipCase{"ends at top edge", {0, 0, 50, 50, 0, -50}, 300, 403, std::nullopt},
        ClipCase{"zero width", {0, 0, 0, 50, 10, 10}, 300, 403, std::nullopt},
        ClipCase{"negative height", {0, 0, 50, -3, 10, 10}, 300, 403, std::nullopt},
        ClipCase{"empty destination", {0, 0, 50, 50, -10, -10}, 0, 0, std::nullopt},
        ClipCase{"extremes do not overflow",
                 {0, 0, INT_MAX, INT_MAX, INT_MIN + 1, INT_MIN + 1},
                 300,
                 403,
                 std::nullopt},
        ClipCase{"huge extent from far left", {0, 0, INT_MAX, 1, -5, 0}, 300, 403, Rect{5, 0, 300, 1, 0, 0}},
        ClipCase{"huge position and width", {0, 0, INT_MAX, 1, 299, 0}, 300, 403, Rect{0, 0, 1, 1, 299, 0}},
        ClipCase{
            "source origin pushed past the int range", {INT_MAX - 2, 0, 50, 50, -10, 0}, 300, 403, std::nullopt}));

// ---- Fill and SplitColor ----

TEST(SplitColor, ReversesTheByteOrderAndResolvesSystemColours) {
    std::uint8_t b, g, r;
    gfx::SplitColor(plat::RGB(1, 2, 3), b, g, r);
    EXPECT_EQ((std::vector<int>{b, g, r}), (std::vector<int>{3, 2, 1}));
    // clBtnFace names a system colour rather than a red, green, blue triple, so it must be
    // resolved before its bytes mean anything. The expected bytes come from ColorToRGB because the
    // actual shade belongs to the platform layer.
    gfx::SplitColor(plat::clBtnFace, b, g, r);
    const plat::TColor face = plat::ColorToRGB(plat::clBtnFace);
    EXPECT_EQ((std::vector<int>{b, g, r}),
              (std::vector<int>{(face >> 16) & 0xFF, (face >> 8) & 0xFF, face & 0xFF}));
}

TEST(Fill, StoresBlueGreenRedAndAZeroFourthByte) {
    TABitmap bmp;
    // The fourth byte starts as 0xAB, so finding zero there afterwards proves that Fill stores it
    // and does not keep the old one.
    MakeBitmap(bmp, 5, 3, 0xAB123456);
    bmp.Fill(255, 0, 0);
    for (std::uint32_t px : Pixels(bmp)) {
        // Copying the bytes out checks their order in memory, which shifting the integer would not
        // show.
        std::uint8_t bytes[4];
        std::memcpy(bytes, &px, 4);
        EXPECT_EQ((std::vector<int>(bytes, bytes + 4)), (std::vector<int>{0, 0, 255, 0}));
    }
}

// ---- Empty bitmaps ----

TEST(EmptyBitmap, OperationsDoNothing) {
    // Three ways of being empty: no extent at all, rows without columns, and columns without rows.
    // They differ below, since only 5 x 0 has a width.
    for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 5}, std::pair{5, 0}}) {
        TABitmap empty, full;
        MakeBitmap(empty, w, h, 0x11223344);
        MakeBitmap(full, 4, 4, 0x00406080);
        const auto before = Pixels(full);
        // The width alone decides: 5 x 0 reports pixels although it has no rows.
        EXPECT_EQ(empty.HasPixels(), w > 0);
        empty.Fill(1, 2, 3);
        empty.BlendFill(0, 0, 4, 4, plat::clWhite, 200);
        if (w > 0) {
            // A source with columns but no rows: its first row is outside it.
            EXPECT_THROW(empty.BlendDraw(0, 0, 4, 4, 0, 0, full, plat::clBlack, 256), plat::Exception);
        } else {
            // With no columns there is nothing to copy from any row, so no row is looked up and
            // nothing is thrown, even for 0 x 0.
            empty.BlendDraw(0, 0, 4, 4, 0, 0, full, plat::clBlack, 256);
        }
        EXPECT_EQ(Pixels(empty), std::vector<std::uint32_t>(std::size_t(w * h), 0x11223344));
        EXPECT_EQ(Pixels(full), before) << w << "x" << h;
        // The other direction: an empty destination clips everything away before a source row
        // matters.
        full.BlendDraw(0, 0, 4, 4, 0, 0, empty, plat::clBlack, 256);
        EXPECT_EQ(Pixels(empty), std::vector<std::uint32_t>(std::size_t(w * h), 0x11223344));
    }
}

// ---- BlendFill ----

TEST(BlendFill, BlackAt150FadesEveryByte) {
    TABitmap bmp;
    bmp.SetSize(3, 1);
    At(bmp, 0, 0) = 0xFFFFFFFF;
    At(bmp, 1, 0) = 0xC8C8C8C8;  // 200 in every byte
    At(bmp, 2, 0) = 0x02020202;
    // The old byte is weighted by 256 - 150 = 106 and the product is shifted down by 8: 255 * 106
    // = 27030 gives 105, 200 * 106 gives 82, and 2 * 106 = 212 gives 0. The fourth byte fades like
    // the others.
    bmp.BlendFill(0, 0, 3, 1, plat::clBlack, 150);
    EXPECT_EQ(At(bmp, 0, 0), 0x69696969u);  // 105
    EXPECT_EQ(At(bmp, 1, 0), 0x52525252u);  // 82
    EXPECT_EQ(At(bmp, 2, 0), 0u);
}

TEST(BlendFill, RepeatedFadeReachesBlack) {
    TABitmap bmp;
    MakeBitmap(bmp, 300, 403, 0xFFFFFFFF);
    // Truncation is what lets the fade finish: 255, 105, 43, 17, 7, 2, 0 takes six passes, so
    // twelve leave a margin. Rounding to nearest would also change the steps.
    for (int frame = 0; frame < 12; ++frame) bmp.BlendFill(0, 0, 300, 403, plat::clBlack, 150);
    EXPECT_EQ(Pixels(bmp), std::vector<std::uint32_t>(300 * 403, 0));
}

TEST(BlendFill, MixesThePaintInItsChannels) {
    TABitmap bmp;
    MakeBitmap(bmp, 2, 1, 0x00000000);
    // (0 * 1 + 255 * 255) >> 8 is 254. The fourth byte stays 0 because the paint contributes
    // nothing to it.
    bmp.BlendFill(0, 0, 2, 1, plat::clWhite, 255);
    EXPECT_EQ(At(bmp, 0, 0), 0x00FEFEFEu);  // 255 never quite reaches the paint
    MakeBitmap(bmp, 2, 1, 0x00102030);
    bmp.BlendFill(0, 0, 2, 1, plat::RGB(200, 0, 0), 128);  // red paint: third byte
    EXPECT_EQ(At(bmp, 1, 0), (std::uint32_t(0x10 / 2 + 100) << 16) | (0x20 / 2 << 8) | 0x30 / 2);
}

TEST(BlendFill, ChangesOnlyTheClippedRectangle) {
    TABitmap bmp;
    MakeBitmap(bmp, 6, 5, 0x00808080);
    // Columns -2 to 2 are cut to 0 to 2, and rows 3 to 11 to 3 and 4. Alpha 128 halves 0x80 to
    // 0x40.
    bmp.BlendFill(-2, 3, 5, 9, plat::clBlack, 128);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(At(bmp, x, y), x < 3 && y >= 3 ? 0x00404040u : 0x00808080u) << x << "," << y;
}

TEST(BlendFill, AlphaZeroChangesNothing) {
    TABitmap bmp;
    MakeBitmap(bmp, 7, 3, 0xDEADBEEF);
    bmp.BlendFill(0, 0, 7, 3, plat::clWhite, 0);
    EXPECT_EQ(Pixels(bmp), std::vector<std::uint32_t>(21, 0xDEADBEEF));
}

// ---- BlendDraw ----

TEST(BlendDraw, WorkedValueAndAlphaLimits) {
    struct Case {
        unsigned alpha;
        std::uint32_t expected;
    };
    // Source 200 over destination 100 in every byte.
    for (const Case& c : {Case{100, 0x8B8B8B8B},   // (200*100 + 100*156) >> 8 = 139
                          Case{0, 0x64646464},     // nothing changes
                          Case{256, 0xC8C8C8C8},   // exact copy, fourth byte too
                          Case{1000, 0xC8C8C8C8},  // above 256 copies as 256 does
                          Case{65535, 0xC8C8C8C8}}) {
        // Both bitmaps are made anew for each case, because a blend result left in dst would be
        // the next case's input.
        TABitmap src, dst;
        MakeBitmap(src, 9, 2, 0xC8C8C8C8);
        MakeBitmap(dst, 9, 2, 0x64646464);
        src.BlendDraw(0, 0, 9, 2, 0, 0, dst, plat::clBlack, std::uint16_t(c.alpha));
        EXPECT_EQ(Pixels(dst), std::vector<std::uint32_t>(18, c.expected)) << c.alpha;
    }
}

TEST(BlendDraw, KeyColourIsTransparentWhateverItsFourthByte) {
    const plat::TColor face = plat::ColorToRGB(plat::clBtnFace);
    // Swaps red and blue to turn the colour into pixel order; green keeps its place in the middle
    // byte.
    const std::uint32_t facePixel =
        std::uint32_t((face >> 16) & 0xFF) | std::uint32_t(face & 0xFF00) | (std::uint32_t(face & 0xFF) << 16);
    struct Case {
        plat::TColor key;
        std::uint32_t keyPixel;
    };
    for (const Case& c :
         {Case{plat::clBlack, 0}, Case{plat::RGB(1, 2, 3), 0x00010203}, Case{plat::clBtnFace, facePixel}}) {
        TABitmap src, dst;
        MakeBitmap(src, 4, 1, 0);
        At(src, 0, 0) = c.keyPixel;
        At(src, 1, 0) = c.keyPixel | 0x7F000000;
        // A near miss must be drawn: the comparison with the key is exact in the three colour
        // bytes.
        At(src, 2, 0) = c.keyPixel ^ 0x00010000;  // one bit off in red
        At(src, 3, 0) = 0x00FFFFFF;
        MakeBitmap(dst, 4, 1, 0x99999999);
        src.BlendDraw(0, 0, 4, 1, 0, 0, dst, c.key, 256);
        EXPECT_EQ(At(dst, 0, 0), 0x99999999u) << c.key;
        EXPECT_EQ(At(dst, 1, 0), 0x99999999u) << c.key;
        EXPECT_EQ(At(dst, 2, 0), c.keyPixel ^ 0x00010000) << c.key;
        // The system colour might itself be white, in which case this white pixel equals the key
        // and must stay transparent.
        EXPECT_EQ(At(dst, 3, 0), c.keyPixel == 0x00FFFFFF ? 0x99999999u : 0x00FFFFFFu) << c.key;
    }
}

// A 50 x 50 sprite whose pixels name their own column and row, copied onto a
// 300 x 403 back buffer: every destination pixel must be the source pixel
// the clipping says, and nothing else may change.
TEST(BlendDraw, PlacesTheClippedSprite) {
    struct Case {
        int x, y;
        int firstSrcCol, firstSrcRow, cols, rows;  // cols == 0: nothing drawn
    };
    TABitmap sprite;
    sprite.SetSize(50, 50);
    // The third byte is set to 1 so that even the pixel at column 0, row 0 is not black. Black is
    // the key and also the background, so such a pixel would be skipped and not counted.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) At(sprite, x, y) = 0x00010000u | std::uint32_t(y << 8 | x);
    for (const Case& c : {Case{-10, -20, 10, 20, 40, 30}, Case{280, 390, 0, 0, 20, 13}, Case{-49, 0, 49, 0, 1, 50},
                          Case{300, 0, 0, 0, 0, 0}, Case{0, 403, 0, 0, 0, 0}, Case{-50, 0, 0, 0, 0, 0}}) {
        TABitmap back;
        MakeBitmap(back, 300, 403, 0);
        sprite.BlendDraw(c.x, c.y, 50, 50, 0, 0, back, plat::clBlack, 256);
        int drawn = 0;
        for (int y = 0; y < 403; ++y) {
            for (int x = 0; x < 300; ++x) {
                const std::uint32_t px = At(back, x, y);
                if (px == 0) continue;
                ++drawn;
                const int sx = int(px & 0xFF), sy = int((px >> 8) & 0xFF);
                // At x = -10 the first visible column is 0 and must show source column 10; each
                // further column advances both by one.
                ASSERT_EQ(sx - c.firstSrcCol, x - std::max(c.x, 0)) << c.x << "," << c.y;
                ASSERT_EQ(sy - c.firstSrcRow, y - std::max(c.y, 0)) << c.x << "," << c.y;
            }
        }
        // The count catches missing pixels, which the position checks cannot see.
        EXPECT_EQ(drawn, c.cols * c.rows) << c.x << "," << c.y;
    }
}

TEST(BlendDraw, SourceRowsOutsideThrowAfterBlendingTheRowsBefore) {
    TABitmap src, dst;
    MakeBitmap(src, 10, 10, 0x00FFFFFF);
    MakeBitmap(dst, 10, 10, 0);
    // Six rows starting at source row 7 reach rows 7, 8 and 9, then row 10 throws. Rows 0 to 2 of
    // the destination are written by then and are not rolled back.
    EXPECT_THROW(src.BlendDraw(0, 0, 10, 6, 0, 7, dst, plat::clBlack, 256), plat::Exception);
    for (int y = 0; y < 10; ++y) EXPECT_EQ(At(dst, 4, y), y < 3 ? 0x00FFFFFFu : 0u) << y;
    EXPECT_THROW(src.BlendDraw(0, 0, 10, 6, 0, -1, dst, plat::clBlack, 256), plat::Exception);
}

TEST(BlendDraw, SourceColumnsOutsideAreLeftOut) {
    TABitmap src, dst;
    MakeBitmap(src, 10, 2, 0x00FFFFFF);
    struct Case {
        int srcX, w;
        int firstCol, cols;  // of the destination
    };
    // Source columns 6 to 13 exist only up to 9, giving four. Starting at -3, the first three
    // destination columns have no source and stay untouched, so drawing begins at column 3.
    // INT_MIN checks that the offset arithmetic copes with the lowest int.
    for (const Case& c : {Case{6, 8, 0, 4}, Case{-3, 8, 3, 5}, Case{-3, 20, 3, 10}, Case{12, 5, 0, 0},
                          Case{-8, 5, 0, 0}, Case{INT_MIN, 5, 0, 0}}) {
        MakeBitmap(dst, 30, 2, 0);
        src.BlendDraw(0, 0, c.w, 2, c.srcX, 0, dst, plat::clBlack, 256);
        for (int x = 0; x < 30; ++x)
            EXPECT_EQ(At(dst, x, 1), x >= c.firstCol && x < c.firstCol + c.cols ? 0x00FFFFFFu : 0u)
                << "srcX " << c.srcX << " column " << x;
    }
}

}  // namespace
