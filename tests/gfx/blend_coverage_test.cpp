// The 2 x 2 reduction and colour mix, fed with hand-made work bitmaps so that
// no font is involved.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <utility>

#include "gfx/text_aa.h"

namespace {

using plat::TBitmap;

// Only the lowest byte of a work pixel counts as coverage: 255 means no ink and 0 means full ink.
constexpr std::uint32_t kWhite = 0x00FFFFFF;
constexpr std::uint32_t kInk = 0x00000000;

void Fill(TBitmap& bmp, int w, int h, std::uint32_t pixel) {
    bmp.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bmp.ScanLine(y)[x] = pixel;
}

// The fourth byte is widened before its shift, since a value such as 0xC3 moved up by 24 would run
// into the sign bit of an int.
std::uint32_t Pixel(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t fourth = 0) {
    return b | (g << 8) | (r << 16) | (std::uint32_t(fourth) << 24);
}

// Number of target pixels that differ from `original`.
int Changed(const TBitmap& bmp, std::uint32_t original) {
    // Whole pixels are compared, so a change in the fourth byte alone counts too.
    int n = 0;
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x) n += bmp.ScanLine(y)[x] != original;
    return n;
}

// The four blue bytes are averaged and 1 is added to give keep, the weight of the old pixel out of
// 256. Full ink gives keep 1, so white over black ends at 255 * 255 >> 8 = 254; no ink gives 256,
// which returns the old pixel exactly. Two inked samples of four give 510 / 4 = 127, keep 128, and
// 255 * 128 >> 8 = 127.
TEST(BlendCoverage, MixesOneBlockByTheFormula) {
    struct Case {
        const char* what;
        std::uint32_t block[4];  // work (0,1), (1,1), (0,2), (1,2)
        plat::TColor color;
        std::uint32_t target;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"full ink, white over black",
         {kInk, kInk, kInk, kInk},
         plat::clWhite,
         Pixel(0, 0, 0),
         Pixel(254, 254, 254)},
        {"full ink, white over white",
         {kInk, kInk, kInk, kInk},
         plat::clWhite,
         Pixel(255, 255, 255),
         Pixel(255, 255, 255)},
        {"blue 128, white over black",
         {0x808080, 0x808080, 0x808080, 0x808080},
         plat::clWhite,
         Pixel(0, 0, 0),
         Pixel(126, 126, 126)},
        {"no ink leaves the pixel",
         {kWhite, kWhite, kWhite, kWhite},
         plat::clLime,
         Pixel(9, 8, 7, 0x5A),
         Pixel(9, 8, 7, 0x5A)},
        {"half the block inked",
         {kInk, kWhite, kWhite, kInk},
         plat::clWhite,
         Pixel(0, 0, 0),
         Pixel(127, 127, 127)},
        // keep 65; the colour's red is its low byte, blue its third.
        {"channels keep their order",
         {0x40, 0x40, 0x40, 0x40},
         plat::RGB(10, 200, 30),
         Pixel(100, 50, 200, 0xC3),
         Pixel(47, 161, 58, 0xC3)},
        {"only blue is sampled",
         {0xFFFF00FF, 0x0000FFFF, 0x12ABCDFF, 0x00FF00FF},
         plat::clWhite,
         Pixel(1, 2, 3),
         Pixel(1, 2, 3)},
        {"fourth byte untouched by ink",
         {kInk, kInk, kInk, kInk},
         plat::clWhite,
         Pixel(0, 0, 0, 0x77),
         Pixel(254, 254, 254, 0x77)},
    };
    for (const Case& c : cases) {
        TBitmap work;
        // A 3 x 3 work bitmap covers a single target pixel. Row 0 and column 2 lie outside the
        // block and stay white.
        Fill(work, 3, 3, kWhite);
        work.ScanLine(1)[0] = c.block[0];
        work.ScanLine(1)[1] = c.block[1];
        work.ScanLine(2)[0] = c.block[2];
        work.ScanLine(2)[1] = c.block[3];
        TBitmap target;
        Fill(target, 1, 1, c.target);
        gfx::BlendCoverage(target, 0, 0, work, c.color);
        EXPECT_EQ(target.ScanLine(0)[0], c.expected) << c.what;
    }
}

// A doubled extent of 41 x 30 makes a 41 x 31 work bitmap covering 20 x 15
// pixels from work rows 1..30 and columns 0..39.
TEST(BlendCoverage, ReadsRowsOneToThirtyAndColumnsZeroToThirtyNine) {
    constexpr int X = 3, Y = 2;
    TBitmap work;
    Fill(work, 41, 31, kWhite);
    // Ink is placed only in the row and the column that must be ignored, so reading either one
    // would darken or lighten some target pixel.
    for (int x = 0; x < 41; ++x) work.ScanLine(0)[x] = kInk;
    for (int y = 0; y < 31; ++y) work.ScanLine(y)[40] = kInk;
    TBitmap target;
    Fill(target, 30, 20, Pixel(0, 0, 0, 0x11));
    gfx::BlendCoverage(target, X, Y, work, plat::clWhite);
    EXPECT_EQ(Changed(target, Pixel(0, 0, 0, 0x11)), 0) << "row 0 or column 40 was read";

    // The corners of what is read do reach the corners of the cover.
    work.ScanLine(1)[0] = kInk;
    // Each corner inks one sample of its block: 765 / 4 = 191, keep 192, and white over black
    // becomes 255 * 64 >> 8 = 63. That is enough to change exactly two pixels, at the first and
    // last positions of the 20 x 15 cover.
    work.ScanLine(30)[39] = kInk;
    gfx::BlendCoverage(target, X, Y, work, plat::clWhite);
    EXPECT_EQ(Changed(target, Pixel(0, 0, 0, 0x11)), 2);
    EXPECT_NE(target.ScanLine(Y)[X], Pixel(0, 0, 0, 0x11));
    EXPECT_NE(target.ScanLine(Y + 14)[X + 19], Pixel(0, 0, 0, 0x11));
}

TEST(BlendCoverage, ChangesExactlyTheCover) {
    TBitmap work;
    Fill(work, 41, 31, kInk);
    TBitmap target;
    Fill(target, 30, 20, Pixel(0, 0, 0, 0x11));
    gfx::BlendCoverage(target, 3, 2, work, plat::clWhite);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            // The 20 x 15 cover placed at (3, 2) ends before column 23 and row 17. Inside it the
            // fourth byte must still be 0x11.
            const bool inCover = x >= 3 && x < 23 && y >= 2 && y < 17;
            EXPECT_EQ(target.ScanLine(y)[x], inCover ? Pixel(254, 254, 254, 0x11) : Pixel(0, 0, 0, 0x11))
                << x << "," << y;
        }
}

// A 20 x 3 cover of full ink on a 40 x 30 target.
TEST(BlendCoverage, ClipsAtTheEdges) {
    struct Case {
        int x, y;
        int columns, rows;  // written
    };
    // At x = 35 only columns 35 to 39 remain, and at x = -3 the first three of 20 are lost.
    // Position -20 ends exactly at the left edge and writes nothing. With INT_MAX, adding the
    // cover size to the position would overflow an int.
    const Case cases[] = {
        {35, 0, 5, 3},
        {39, 5, 1, 3},
        {40, 0, 0, 0},
        {47, 0, 0, 0},
        {0, 28, 20, 2},
        {0, 29, 20, 1},
        {0, 30, 0, 0},
        {0, 99, 0, 0},
        {40, 30, 0, 0},
        {-3, 0, 17, 3},
        {0, -1, 20, 2},
        {-20, 0, 0, 0},
        {INT_MAX, INT_MAX, 0, 0},
        {INT_MIN, INT_MIN, 0, 0},
    };
    TBitmap work;
    Fill(work, 41, 7, kInk);
    for (const Case& c : cases) {
        TBitmap target;
        Fill(target, 40, 30, 0);
        gfx::BlendCoverage(target, c.x, c.y, work, plat::clWhite);
        EXPECT_EQ(Changed(target, 0), c.columns * c.rows) << c.x << "," << c.y;
        if (c.columns > 0) {
            // The count alone would not show a shifted cover, so the first visible pixel is
            // checked as well.
            EXPECT_NE(target.ScanLine(std::max(c.y, 0))[std::max(c.x, 0)], 0u) << c.x << "," << c.y;
        }
    }
}

TEST(BlendCoverage, EmptyWorkChangesNothing) {
    TBitmap target;
    Fill(target, 4, 4, 0);
    // A cover needs two columns, and two rows after the skipped row 0. One column is too narrow,
    // and 41 x 2 has only a single usable row, so neither yields a pixel even though all of the
    // work bitmap is ink.
    for (auto [w, h] : {std::pair{0, 0}, {1, 31}, {41, 1}, {41, 2}}) {
        TBitmap work;
        Fill(work, w, h, kInk);
        gfx::BlendCoverage(target, 0, 0, work, plat::clWhite);
        EXPECT_EQ(Changed(target, 0), 0) << w << "x" << h;
    }
}

// Random bytes everywhere, every row length from 1 to 11 (the four-pixel
// steps and every tail), checked against the one-pixel formula.
TEST(BlendCoverage, EveryRowLengthMatchesTheFormula) {
    // The fixed seed makes each run produce the same bytes, so a failure can be repeated.
    std::mt19937 rng(7);
    auto byte = [&] { return std::uint8_t(rng()); };
    for (int cover = 1; cover <= 11; ++cover) {
        TBitmap work;
        Fill(work, 2 * cover + 1, 5, 0);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 2 * cover + 1; ++x) work.ScanLine(y)[x] = rng();
        TBitmap target;
        // One spare column on either side and a spare row below hold random pixels too, so a write
        // beyond the cover shows up.
        Fill(target, cover + 2, 3, 0);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < cover + 2; ++x) target.ScanLine(y)[x] = rng();
        // The blend changes target in place, so the formula needs the old pixels from this copy.
        TBitmap before;
        Fill(before, cover + 2, 3, 0);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < cover + 2; ++x) before.ScanLine(y)[x] = target.ScanLine(y)[x];
        const std::uint8_t r = byte(), g = byte(), b = byte();

        gfx::BlendCoverage(target, 1, 0, work, plat::RGB(r, g, b));

        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < cover + 2; ++x) {
                const std::uint32_t t = before.ScanLine(y)[x];
                std::uint32_t expected = t;
                if (x >= 1 && x <= cover && y < 2) {
                    // The cover is drawn at column 1, so target column x takes work columns 2 * (x
                    // - 1) and the one after it.
                    const int c = x - 1;
                    unsigned sum = 0;
                    for (int wy : {2 * y + 1, 2 * y + 2})
                        for (int wx : {2 * c, 2 * c + 1}) sum += work.ScanLine(wy)[wx] & 0xFF;
                    // The sum is at most 1020, so keep runs from 1 to 256. The two weights add up
                    // to 256, which holds each mixed channel within a byte and lets the shifted
                    // results be joined without spilling into one another.
                    const unsigned keep = sum / 4 + 1;
                    auto mix = [&](unsigned tb, unsigned fb) { return (tb * keep + fb * (256 - keep)) >> 8; };
                    expected = mix(t & 0xFF, b) | (mix((t >> 8) & 0xFF, g) << 8) |
                               (mix((t >> 16) & 0xFF, r) << 16) | (t & 0xFF000000u);
                }
                ASSERT_EQ(target.ScanLine(y)[x], expected) << "cover " << cover << " at " << x << "," << y;
            }
    }
}

}  // namespace
