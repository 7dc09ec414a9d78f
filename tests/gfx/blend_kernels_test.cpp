// Every kernel set against the blend formulas written out byte by byte, on
// random rows of every tail length, with guard pixels on both sides.
#include "gfx/blend_kernels.h"

#include <gtest/gtest.h>

#include <string>

#include "gfx/abitmap.h"

#include <cstdint>
#include <random>
#include <vector>

namespace {

using gfx::blend::Kernels;

std::uint32_t ByteOf(std::uint32_t px, int i) { return (px >> (8 * i)) & 0xFF; }

std::uint32_t RefFill(std::uint32_t d, std::uint32_t p, unsigned a) {
    std::uint32_t out = 0;
    for (int i = 0; i < 4; ++i) out |= ((ByteOf(d, i) * (256 - a) + ByteOf(p, i) * a) >> 8) << (8 * i);
    return out;
}

std::uint32_t RefDraw(std::uint32_t d, std::uint32_t s, std::uint32_t key, unsigned a) {
    if (ByteOf(s, 0) == ByteOf(key, 0) && ByteOf(s, 1) == ByteOf(key, 1) && ByteOf(s, 2) == ByteOf(key, 2))
        return d;
    std::uint32_t out = 0;
    for (int i = 0; i < 4; ++i) out |= ((ByteOf(s, i) * a + ByteOf(d, i) * (256 - a)) >> 8) << (8 * i);
    return out;
}

class KernelTest : public ::testing::TestWithParam<const Kernels*> {
protected:
    void SetUp() override {
        if (!gfx::blend::Runs(*GetParam()))
            GTEST_SKIP() << "this CPU does not run the " << GetParam()->name << " set";
    }

    static constexpr int kGuard = 9;
    static constexpr std::uint32_t kGuardPixel = 0xA5A5A5A5;

    std::mt19937 rng{12345};

    std::uint32_t RandomPixel() { return std::uint32_t(rng()); }
    int RandomInt(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    // Widths 0..17 reach every tail of the 4- and 8-pixel steps, 31 and 33
    // the masked ends of the 16-pixel one; 50 and 300 are the sprite and
    // back-buffer rows.
    std::vector<int> Widths() {
        std::vector<int> w;
        for (int i = 0; i <= 17; ++i) w.push_back(i);
        for (int i : {31, 33, 50, 300}) w.push_back(i);
        return w;
    }

    // A row of random pixels surrounded by guard pixels the kernel must not touch.
    std::vector<std::uint32_t> GuardedRow(int width) {
        std::vector<std::uint32_t> row(std::size_t(width + 2 * kGuard), kGuardPixel);
        for (int i = 0; i < width; ++i) row[kGuard + std::size_t(i)] = RandomPixel();
        return row;
    }

    static void ExpectGuardsIntact(const std::vector<std::uint32_t>& row, int width) {
        for (int i = 0; i < kGuard; ++i) {
            EXPECT_EQ(row[std::size_t(i)], kGuardPixel) << "before the row, " << i;
            EXPECT_EQ(row[std::size_t(kGuard + width + i)], kGuardPixel) << "after the row, " << i;
        }
    }
};

TEST_P(KernelTest, FillMatchesFormulaOnEveryTail) {
    for (int round = 0; round < 32; ++round) {
        for (int width : Widths()) {
            // The blends take 0..255 for a fill; 256 is checked to hold too.
            const unsigned alpha = unsigned(RandomInt(0, 256));
            const std::uint32_t paint = round % 2 == 0 ? 0 : RandomPixel();
            // The row starts at every pixel of a 64-byte line in turn, left
            // of it pixels the fill must not touch.
            const int shift = round / 2;
            auto row = GuardedRow(width + shift);
            const auto before = row;
            GetParam()->fill(row.data() + kGuard + shift, width, paint, alpha);
            for (int i = 0; i < width + shift; ++i) {
                const std::size_t at = kGuard + std::size_t(i);
                ASSERT_EQ(row[at], i < shift ? before[at] : RefFill(before[at], paint, alpha))
                    << "width " << width << " column " << i - shift << " alpha " << alpha << " shift " << shift;
            }
            ExpectGuardsIntact(row, width + shift);
        }
    }
}

TEST_P(KernelTest, DrawMatchesFormulaOnEveryTail) {
    for (int round = 0; round < 20; ++round) {
        for (int width : Widths()) {
            const unsigned alpha = unsigned(RandomInt(0, 256));
            const std::uint32_t key = round % 3 == 0 ? 0 : RandomPixel() & 0x00FFFFFF;
            std::vector<std::uint32_t> src(static_cast<std::size_t>(width));
            for (auto& s : src) {
                switch (RandomInt(0, 3)) {
                    case 0: s = key; break;
                    // Differs only in the fourth byte: still the key.
                    case 1: s = key | (std::uint32_t(RandomInt(1, 255)) << 24); break;
                    // Differs in exactly one colour byte: not the key.
                    case 2: s = key ^ (std::uint32_t(RandomInt(1, 255)) << (8 * RandomInt(0, 2))); break;
                    default: s = RandomPixel(); break;
                }
            }
            auto dst = GuardedRow(width);
            const auto before = dst;
            GetParam()->draw(dst.data() + kGuard, src.data(), width, key, alpha);
            for (int i = 0; i < width; ++i) {
                const std::size_t at = kGuard + std::size_t(i);
                ASSERT_EQ(dst[at], RefDraw(before[at], src[std::size_t(i)], key, alpha))
                    << "width " << width << " column " << i << " alpha " << alpha << " src " << std::hex
                    << src[std::size_t(i)] << " key " << key;
            }
            ExpectGuardsIntact(dst, width);
        }
    }
}

// The extremes where a lane would overflow or the weights degenerate.
TEST_P(KernelTest, ExtremeBytesAndWeights) {
    for (unsigned alpha : {0u, 1u, 255u, 256u}) {
        for (std::uint32_t d : {0x00000000u, 0xFFFFFFFFu}) {
            for (std::uint32_t p : {0x00000000u, 0xFFFFFFFFu}) {
                std::vector<std::uint32_t> row(13, d);
                GetParam()->fill(row.data(), 13, p, alpha);
                for (auto px : row) ASSERT_EQ(px, RefFill(d, p, alpha)) << alpha;
                std::vector<std::uint32_t> dst(13, d), src(13, p);
                GetParam()->draw(dst.data(), src.data(), 13, 0x123456, alpha);
                for (auto px : dst) ASSERT_EQ(px, RefDraw(d, p, 0x123456, alpha)) << alpha;
            }
        }
    }
}

// The sprites the game blends: its five bitmaps and a painted spark, over a
// random background, from every clipped start column.
TEST_P(KernelTest, DrawsTheGameSprites) {
    std::vector<gfx::TABitmap> sprites(6);
    const char* names[] = {"e0", "my", "item", "wep", "block"};
    for (int i = 0; i < 5; ++i)
        sprites[std::size_t(i)].LoadFromFile(std::string(PIKOTAMA_SOURCE_DIR) + "/dat/" + names[i] + ".bmp");
    gfx::TABitmap& spark = sprites[5];
    spark.SetSize(50, 50);
    spark.Fill(0, 0, 0);
    spark.Canvas().Pen.Style = plat::TPenStyle::psClear;
    spark.Canvas().Brush.Color = plat::RGB(0, 135, 255);
    spark.Canvas().Ellipse(0, 0, 22, 22);
    for (const auto& sprite : sprites) {
        ASSERT_GT(sprite.Width(), 0);
        for (unsigned alpha : {100u, 256u})
            for (int y = 0; y < sprite.Height(); ++y)
                for (int from = 0; from < sprite.Width(); ++from) {
                    const int width = sprite.Width() - from;
                    const std::uint32_t* src = sprite.ScanLine(y) + from;
                    auto dst = GuardedRow(width);
                    const auto before = dst;
                    GetParam()->draw(dst.data() + kGuard, src, width, 0, alpha);
                    for (int i = 0; i < width; ++i)
                        ASSERT_EQ(dst[kGuard + std::size_t(i)],
                                  RefDraw(before[kGuard + std::size_t(i)], src[i], 0, alpha))
                            << "row " << y << " from " << from << " column " << i;
                    ExpectGuardsIntact(dst, width);
                }
    }
}

INSTANTIATE_TEST_SUITE_P(AllSets, KernelTest, ::testing::ValuesIn(gfx::blend::Built()),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
