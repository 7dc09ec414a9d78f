// The scale rule, the placement of the picture and the enlarged copy, on
// plain numbers and memory: no display needed.
#include "platform/host/window_scale.h"

#include <gtest/gtest.h>

#include <vector>

namespace plat {
namespace {

TEST(WindowScale, StartScaleTakesAbout85PercentOfTheUsableHeight) {
    struct Case {
        int usableHeight, expected;
    };
    // 0.85 * H / 403, rounded down, at least 1; 948 and 949 straddle 2.
    for (const Case c : {Case{2160, 4}, {1080, 2}, {768, 1}, {1440, 3}, {1600, 3}, {948, 1}, {949, 2}, {474, 1},
                         {300, 1}, {0, 1}, {-5, 1}}) {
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

TEST(WindowScale, PictureIsCentredAtTheLargestWholeScale) {
    struct Case {
        int w, h, scale, x, y;
    };
    for (const Case c : {Case{1200, 1612, 4, 0, 0},   // a window at scale 4: exactly the picture
                         Case{3840, 2160, 5, 1170, 72},  // full screen, 4K
                         Case{1920, 1080, 2, 660, 137},  // full screen, 1080p
                         Case{1366, 768, 1, 533, 182},
                         Case{200, 300, 1, 0, 0}}) {  // smaller than the client: its top-left part
        const Placement p = PlacePicture(c.w, c.h, 300, 403);
        EXPECT_EQ(p.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_EQ(p.x, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(p.y, c.y) << c.w << "x" << c.h;
    }
}

// Every target pixel checked against the rule: inside the picture the source
// pixel it enlarges, outside it untouched.
TEST(WindowScale, ScaleCopyEnlargesEveryPixelIntoASquareBlockAndClips) {
    TBitmap src;
    src.SetSize(9, 5);  // 9 = two whole 4-pixel steps of the vector paths and a tail
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x) src.ScanLine(y)[x] = 0x01000000u * std::uint32_t(y + 1) + std::uint32_t(x * 77 + y);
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
        const PixelTarget target{reinterpret_cast<std::uint8_t*>(pixels.data()), c.targetW * 4, c.targetW, c.targetH};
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
