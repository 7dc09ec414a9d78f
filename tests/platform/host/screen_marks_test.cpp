// The marks a desktop window draws over its picture: where they go, what
// they leave alone, and how long a notice stands.
#include "platform/host/screen_marks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace plat {
namespace {

// A picture no two neighbouring pixels of which are alike, and no pixel of
// it the marks' ink.
void Fill(TBitmap& b, int w, int h) {
    b.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.ScanLine(y)[x] = 0x40000000u | std::uint32_t(y * 7 + x * 13) << 4;
}

// The box around every pixel where `a` and `b` differ, right and bottom
// excluded; all zero where none does.
TRect Changed(const TBitmap& a, const TBitmap& b) {
    TRect box{a.Width(), a.Height(), -1, -1};
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.ScanLine(y)[x] != b.ScanLine(y)[x]) {
                box = {std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x + 1),
                       std::max(box.Bottom, y + 1)};
            }
    return box.Right < 0 ? TRect{} : box;
}

int Count(const TBitmap& b, std::uint32_t pixel) {
    int n = 0;
    for (int y = 0; y < b.Height(); ++y) n += int(std::count(b.ScanLine(y), b.ScanLine(y) + b.Width(), pixel));
    return n;
}

TEST(ScreenMarks, NothingMarkedIsThePictureItselfAndAMarkIsACopyWithTheGameFrameUntouched) {
    TBitmap frame, before;
    Fill(frame, 300, 403);
    Fill(before, 300, 403);
    ScreenMarks marks;
    EXPECT_EQ(&marks.Over(frame, ReplayMark::None, 0), &frame);

    const TBitmap& playing = marks.Over(frame, ReplayMark::Playing, 0);
    ASSERT_NE(&playing, &frame);
    EXPECT_EQ(Changed(frame, before).Right, 0) << "the game's frame was written";
    // A small box in the top right corner, pale letters on it.
    const TRect box = Changed(playing, frame);
    EXPECT_GT(box.Left, 200);
    EXPECT_GE(box.Top, 2);
    EXPECT_LT(box.Bottom, 30);
    EXPECT_GE(box.Right, 290);
    EXPECT_LT(box.Right, 300);
    EXPECT_GT(Count(playing, 0xE0E0E0u), 40);
    const int playingWidth = box.Right - box.Left;

    // Fast-forwarded, a second arrow head widens it; gone with the replay.
    const TRect fast = Changed(marks.Over(frame, ReplayMark::FastForward, 0), frame);
    EXPECT_GT(fast.Right - fast.Left, playingWidth);
    EXPECT_EQ(fast.Right, box.Right);
    EXPECT_EQ(&marks.Over(frame, ReplayMark::None, 0), &frame);
}

// Today's game is marked where a replay is, with its day in digits: two
// days look apart, and a watched replay's mark takes the corner.
TEST(ScreenMarks, TodaysGameIsMarkedInTheCornerWithItsDayUnlessAReplayIs) {
    TBitmap frame;
    Fill(frame, 300, 403);
    ScreenMarks marks;
    const TBitmap& today = marks.Over(frame, ReplayMark::None, 0, "2027-01-04");
    ASSERT_NE(&today, &frame);
    const TRect box = Changed(today, frame);
    EXPECT_GT(box.Left, 150);
    EXPECT_LT(box.Left, 220) << "the day's ten characters widen the box beyond the replay's word";
    EXPECT_GE(box.Top, 2);
    EXPECT_LT(box.Bottom, 30);
    EXPECT_GE(box.Right, 290);
    EXPECT_LT(box.Right, 300);
    TBitmap first;
    first.SetSize(300, 403);
    for (int y = 0; y < 403; ++y) std::copy(today.ScanLine(y), today.ScanLine(y) + 300, first.ScanLine(y));
    const TRect apart = Changed(marks.Over(frame, ReplayMark::None, 0, "2027-01-05"), first);
    EXPECT_GT(apart.Right, 0) << "the last digit is drawn";
    EXPECT_LT(apart.Right - apart.Left, 8) << "only the last digit differs";

    TBitmap replay;
    replay.SetSize(300, 403);
    const TBitmap& playing = marks.Over(frame, ReplayMark::Playing, 0);
    for (int y = 0; y < 403; ++y) std::copy(playing.ScanLine(y), playing.ScanLine(y) + 300, replay.ScanLine(y));
    EXPECT_EQ(Changed(marks.Over(frame, ReplayMark::Playing, 0, "2027-01-04"), replay).Right, 0);
}

TEST(ScreenMarks, ANoticeStandsItsTimeCentredInTheLowerPartThenGoes) {
    TBitmap frame;
    Fill(frame, 300, 403);
    struct Case {
        std::uint32_t at;  // the notice's time; the clock wraps after 2^32 ms
        const char* what;
    };
    for (const Case c : {Case{1000, "mid-run"}, {0xFFFFF000u, "across the clock's wrap"}}) {
        SCOPED_TRACE(c.what);
        ScreenMarks marks;
        marks.Notice("NO BEST GAME TO WATCH", c.at);
        const TRect box = Changed(marks.Over(frame, ReplayMark::None, c.at), frame);
        // On the game's client: below the title screen's texts and pictures
        // (rows 100 to 268), above the bottom edge.
        EXPECT_GE(box.Top, 268);
        EXPECT_LT(box.Bottom, 403 - 20);
        EXPECT_NEAR(box.Left, 300 - box.Right, 1);
        EXPECT_GT(box.Right - box.Left, 150) << "the line is drawn large where it fits";
        EXPECT_NE(&marks.Over(frame, ReplayMark::None, c.at + ScreenMarks::kNoticeMs - 1), &frame);
        EXPECT_EQ(&marks.Over(frame, ReplayMark::None, c.at + ScreenMarks::kNoticeMs), &frame);
        EXPECT_EQ(marks.NoticeText(), "");
    }

    // A later notice takes the place and the time of the one before; with a
    // replay's mark, both are drawn.
    ScreenMarks marks;
    marks.Notice("FIRST", 0);
    marks.Notice("SECOND NOTICE", 2000);
    EXPECT_NE(&marks.Over(frame, ReplayMark::None, 2000 + ScreenMarks::kNoticeMs - 1), &frame);
    const TRect both = Changed(marks.Over(frame, ReplayMark::Playing, 2000), frame);
    EXPECT_LT(both.Top, 30);
    EXPECT_GT(both.Bottom, 403 / 2);
}

TEST(ScreenMarks, APictureTooSmallForTheMarksIsClippedAndALargeOneGetsLargerLetters) {
    ScreenMarks marks;
    marks.Notice("A NOTICE WIDER THAN THE PICTURE", 0);
    TBitmap tiny;
    Fill(tiny, 12, 9);
    const TBitmap& clipped = marks.Over(tiny, ReplayMark::FastForward, 0);
    EXPECT_EQ(clipped.Width(), 12);
    EXPECT_EQ(clipped.Height(), 9);

    // At twice the game's size every pixel of the font is two by two.
    TBitmap large;
    Fill(large, 600, 806);
    const TBitmap& marked = marks.Over(large, ReplayMark::Playing, 0);
    const TRect box = Changed(marked, large);
    EXPECT_GE(box.Right - box.Left, 2 * 50);
    for (int y = box.Top; y < std::min(box.Bottom, 60); y += 2)
        for (int x = box.Left & ~1; x + 1 < box.Right; x += 2) {
            const std::uint32_t p = marked.ScanLine(y)[x];
            if (p != 0xE0E0E0u) continue;
            EXPECT_EQ(marked.ScanLine(y)[x + 1], p) << x << "," << y;
            EXPECT_EQ(marked.ScanLine(y + 1)[x], p) << x << "," << y;
        }
}

}  // namespace
}  // namespace plat
