// The scale rule, the placement of the picture and the enlarged copy, on
// plain numbers and memory: no display needed.
#include "platform/host/window_scale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plat {
namespace {

TEST(WindowScale, StartScaleTakesAbout85PercentOfTheUsableHeight) {
    struct Case {
        int usableHeight, expected;
    };
    // 0.85 * H / 403, rounded down, at least 1; 948 and 949 straddle 2.
    for (const Case c : {Case{2160, 4},
                         {1080, 2},
                         {768, 1},
                         {1440, 3},
                         {1600, 3},
                         {948, 1},
                         {949, 2},
                         {474, 1},
                         {300, 1},
                         {0, 1},
                         {-5, 1}}) {
        EXPECT_EQ(StartScale(c.usableHeight, 403), c.expected) << c.usableHeight;
    }
    EXPECT_EQ(StartScale(1080, 0), 1) << "a degenerate client never divides by zero";
}

TEST(WindowScale, LargestScaleFitsBothSides) {
    EXPECT_EQ(LargestScale(3840, 2160, 300, 403), 5);
    EXPECT_EQ(LargestScale(1920, 1080, 300, 403), 2);
    EXPECT_EQ(LargestScale(1024, 768, 300, 403), 1);
    EXPECT_EQ(LargestScale(700, 5000, 300, 403), 2) << "a portrait screen is limited by its width";
    EXPECT_EQ(LargestScale(200, 200, 300, 403), 1) << "never below 1, even when nothing fits";
    EXPECT_EQ(LargestScale(1920, 1080, 0, 403), 1);
}

// The window's sizes: whole scales, and on a screen where 2x is more than
// the opening rule allows, the sharp size it asks for, which the window opens at.
TEST(WindowScale, WindowStepsAddTheSharpSizeWhere2xDoesNotFit) {
    using Steps = std::vector<WindowStep>;
    struct Case {
        int w, h;  // the usable area
        Steps steps;
        WindowStep opening;
    };
    const WindowStep x1{300, 403}, x2{600, 806};
    for (const Case& c : {Case{1366, 768, {x1, {485, 652}}, {485, 652}},      // a laptop: 1.62x
                          Case{1366, 738, {x1, {467, 627}}, {467, 627}},      // with a panel: 1.56x
                          Case{1000, 900, {x1, {569, 764}, x2}, {569, 764}},  // 2x fits, but not in 85 %
                          Case{400, 768, {x1}, x1},        // the width limits: 1x fills 75 % of 400 x 537
                          Case{1920, 1080, {x1, x2}, x2},  // 2x: whole scales only
                          Case{3840, 2160, {x1, x2, {900, 1209}, {1200, 1612}, {1500, 2015}}, {1200, 1612}},
                          Case{300, 403, {x1}, x1},  // 85 % would be smaller than the client
                          Case{200, 200, {x1}, x1}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(WindowSteps(c.w, c.h, 300, 403), c.steps);
        EXPECT_EQ(OpeningStep(c.w, c.h, 300, 403), c.opening);
        // A window of a step's size shows the picture filling it: whole or sharp.
        for (const WindowStep& s : c.steps) {
            const Placement p = PlacePicture(s.width, s.height, 300, 403);
            EXPECT_EQ(p.width, s.width);
            EXPECT_EQ(p.height, s.height);
            EXPECT_EQ(p.scale == 0, s.height % 403 != 0) << s.width << "x" << s.height;
        }
    }
    EXPECT_TRUE(WindowSteps(1920, 1080, 0, 403).empty());
}

TEST(WindowScale, NextStepGoesOneStepEitherWayAndStopsAtTheEnds) {
    const std::vector<WindowStep> steps = WindowSteps(1366, 768, 300, 403);
    struct Case {
        WindowStep from;
        int direction;
        WindowStep to;
    };
    for (const Case c : {Case{{300, 403}, 1, {485, 652}},
                         {{485, 652}, -1, {300, 403}},
                         {{485, 652}, 1, {485, 652}},  // the largest: Ctrl+Plus does nothing
                         {{300, 403}, -1, {300, 403}},
                         {{600, 806}, -1, {485, 652}},  // moved from a larger screen: it may shrink
                         {{600, 806}, 1, {600, 806}}}) {
        EXPECT_EQ(NextStep(steps, c.from, c.direction), c.to) << c.from.height << " " << c.direction;
    }
}

TEST(WindowScale, WholeScalesWhereTheyFillSeventyPercentOfTheHeightElseTheLargestSizeThatFits) {
    struct Case {
        int w, h;  // the surface: a screen in full screen, or a window
        int scale, x, y, width, height;
    };
    for (const Case c : {Case{1200, 1612, 4, 0, 0, 1200, 1612},  // a window at scale 4: exactly the picture
                         {3840, 2160, 5, 1170, 72, 1500, 2015},  // 4K: 2015 of 2160
                         {2560, 1440, 3, 830, 115, 900, 1209},
                         {1920, 1080, 2, 660, 137, 600, 806},  // 806 of 1080: three quarters
                         {1600, 900, 2, 500, 47, 600, 806},
                         {800, 600, 0, 176, 0, 447, 600},   // 403 of 600: under 70 %
                         {845, 575, 1, 272, 86, 300, 403},  // 403 of 575: just 70 %
                         {870, 1170, 0, 0, 0, 870, 1169},   // a phone on its side: 806 would be 69 %
                         {1366, 768, 0, 397, 0, 572, 768},  // 403 would be a stamp: 768 high instead
                         {1280, 720, 0, 372, 0, 536, 720},
                         {1024, 768, 0, 226, 0, 572, 768},
                         {1280, 1024, 2, 340, 109, 600, 806},  // 806 of 1024: 79 %
                         {768, 1366, 0, 0, 167, 768, 1032},    // a portrait screen: its width limits
                         {300, 403, 1, 0, 0, 300, 403},
                         {200, 300, 1, 0, 0, 300, 403}}) {  // smaller than the client: its top-left part
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const Placement p = PlacePicture(c.w, c.h, 300, 403);
        EXPECT_EQ(p.scale, c.scale);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        if (p.scale == 0) {
            // Square pixels: the two sides scaled alike, to the nearest pixel.
            EXPECT_NEAR(double(p.width) / 300, double(p.height) / 403, 1.0 / 300);
            EXPECT_TRUE(p.width == c.w || p.height == c.h);
        }
    }
}

TEST(SharpScaler, WholeMultiplesAreExactAndOtherSizesMixOnlyAtBlockEdges) {
    for (int n : {5, 300, 403}) {
        for (int k : {1, 2, 3}) {
            const auto taps = SharpScaler::Taps(n, n * k);
            for (int i = 0; i < n * k; ++i) {
                ASSERT_EQ(taps[std::size_t(i)].a, i / k) << n << " x " << k << " at " << i;
                ASSERT_EQ(taps[std::size_t(i)].weight, 0);
            }
        }
    }
    struct Case {
        int src, dst;
    };
    for (const Case c : {Case{403, 768}, {300, 572}, {403, 1032}, {300, 536}, {403, 500}}) {
        SCOPED_TRACE(std::to_string(c.src) + " to " + std::to_string(c.dst));
        const auto taps = SharpScaler::Taps(c.src, c.dst);
        int mixed = 0, lastA = 0;
        for (const auto& t : taps) {
            ASSERT_GE(t.a, lastA);
            ASSERT_LT(t.b, c.src);
            ASSERT_TRUE(t.b == t.a || t.b == t.a + 1);
            ASSERT_TRUE(t.weight > 0 || t.a == t.b || t.weight == 0);
            ASSERT_LE(t.weight, 255);
            mixed += t.weight != 0;
            lastA = t.a;
        }
        EXPECT_EQ(taps.front().a, 0);
        EXPECT_EQ(taps.back().a, c.src - 1);
        // At most one mixed pixel per boundary between two source pixels.
        EXPECT_LT(mixed, c.src);
        EXPECT_GT(c.dst - mixed, c.dst / 2) << "most pixels are a game pixel exactly";
    }
}

TEST(SharpScaler, DrawsTheGamePixelsSharpInsideTheirBlocksAndClips) {
    TBitmap src;
    src.SetSize(7, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x) src.ScanLine(y)[x] = (x + y) % 2 ? 0xFFFFFFu : 0x000000u;
    SharpScaler scaler;
    scaler.Prepare(7, 4, 13, 7);  // 1.86 times: each pixel a 2-block, then 0.93 of that
    constexpr std::uint32_t kUntouched = 0xDEADBEEF;
    std::vector<std::uint32_t> pixels(20 * 10, kUntouched);
    scaler.Draw(src, {reinterpret_cast<std::uint8_t*>(pixels.data()), 20 * 4, 20, 10}, 3, 2);
    const auto across = SharpScaler::Taps(7, 13);
    const auto down = SharpScaler::Taps(4, 7);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            const std::uint32_t got = pixels[std::size_t(y) * 20 + std::size_t(x)];
            const int sx = x - 3, sy = y - 2;
            if (sx < 0 || sy < 0 || sx >= 13 || sy >= 7) {
                ASSERT_EQ(got, kUntouched) << x << ", " << y;
                continue;
            }
            const auto& tx = across[std::size_t(sx)];
            const auto& ty = down[std::size_t(sy)];
            if (tx.weight == 0 && ty.weight == 0) {
                ASSERT_EQ(got, src.ScanLine(ty.a)[tx.a]) << x << ", " << y;
            } else {
                // Grey between black and white, the same in every channel.
                ASSERT_EQ(got & 0xFF, (got >> 8) & 0xFF);
                ASSERT_EQ(got & 0xFF, (got >> 16) & 0xFF);
            }
        }
    // Clipped by a smaller target: nothing written outside it.
    std::vector<std::uint32_t> small(6 * 3, kUntouched);
    scaler.Draw(src, {reinterpret_cast<std::uint8_t*>(small.data()), 6 * 4, 6, 3}, 2, 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 2 && y >= 1;
            const std::uint32_t same = pixels[std::size_t(y - 1 + 2) * 20 + std::size_t(x - 2 + 3)];
            EXPECT_EQ(small[std::size_t(y) * 6 + std::size_t(x)], inside ? same : kUntouched) << x << ", " << y;
        }
}

// Every target pixel checked against the rule: inside the picture the source
// pixel it enlarges, outside it untouched.
TEST(WindowScale, ScaleCopyEnlargesEveryPixelIntoASquareBlockAndClips) {
    TBitmap src;
    src.SetSize(9, 5);  // 9 = two whole 4-pixel steps of the vector paths and a tail
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x)
            src.ScanLine(y)[x] = 0x01000000u * std::uint32_t(y + 1) + std::uint32_t(x * 77 + y);
    constexpr std::uint32_t kUntouched = 0xDEADBEEF;

    struct Case {
        int scale, targetW, targetH, x0, y0, w, h;
        const char* what;
    };
    for (const Case c : {Case{1, 20, 10, 3, 2, 9, 5, "scale 1"},
                         {2, 30, 12, 5, 1, 9, 5, "scale 2"},
                         {3, 40, 20, 0, 0, 9, 5, "scale 3"},
                         {4, 50, 30, 7, 4, 9, 5, "scale 4"},
                         {5, 50, 30, 2, 3, 9, 5, "scale 5, clipped right and below inside a block"},
                         {9, 60, 50, 1, 1, 9, 5, "scale 9, the general path, clipped"},
                         {2, 12, 6, 0, 0, 9, 5, "target smaller than the picture"},
                         {3, 40, 20, 4, 4, 4, 3, "part of the bitmap"},
                         {2, 40, 20, 0, 0, 50, 50, "more than the bitmap holds"},
                         {2, 10, 10, 10, 0, 9, 5, "starts outside the target"}}) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint32_t> pixels(std::size_t(c.targetW) * std::size_t(c.targetH), kUntouched);
        const PixelTarget target{reinterpret_cast<std::uint8_t*>(pixels.data()), c.targetW * 4, c.targetW,
                                 c.targetH};
        ScaleCopy(src, c.w, c.h, c.scale, target, c.x0, c.y0);
        const int w = std::min(c.w, src.Width()), h = std::min(c.h, src.Height());
        for (int y = 0; y < c.targetH; ++y)
            for (int x = 0; x < c.targetW; ++x) {
                const int sx = x - c.x0, sy = y - c.y0;
                const bool inside = sx >= 0 && sy >= 0 && sx < w * c.scale && sy < h * c.scale;
                const std::uint32_t expected = inside ? src.ScanLine(sy / c.scale)[sx / c.scale] : kUntouched;
                ASSERT_EQ(pixels[std::size_t(y) * std::size_t(c.targetW) + std::size_t(x)], expected)
                    << "at " << x << ", " << y;
            }
    }
}

}  // namespace
}  // namespace plat
