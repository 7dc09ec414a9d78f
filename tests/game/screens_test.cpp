// Where the title and game-over pictures land, and in which colours.
#include <gtest/gtest.h>

#include "tests/support/game_fixture.h"

namespace {

using namespace gametest;

// Draws the title and game-over screens and measures the pixels that result, so that text and
// pictures are held to their places and colours. Ink shrinks a search area to the box around what
// was drawn there, and Blank rests on the inverted box that Ink returns when it finds nothing.
// Text is checked with a few pixels of leeway at its left edge, pictures by exact pixels on and
// just outside their borders.
struct Box {
    int left, top, right, bottom;  // half-open
};

class ScreensTest : public GameTest {
protected:
    // The bounding box of all non-black pixels within `area`.
    Box Ink(Box area) {
        // Starts inside out, so the first pixel found sets all four sides. With nothing found it
        // stays that way, left at or beyond right.
        Box ink{area.right, area.bottom, area.left, area.top};
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (Pixel(x, y) != 0) {
                    ink.left = std::min(ink.left, x);
                    ink.top = std::min(ink.top, y);
                    // One past the pixel, as the right and bottom sides are not part of the box.
                    ink.right = std::max(ink.right, x + 1);
                    ink.bottom = std::max(ink.bottom, y + 1);
                }
        return ink;
    }
    bool Blank(Box area) {
        const Box ink = Ink(area);
        return ink.left >= ink.right;
    }
};

TEST_F(ScreensTest, TitleTextsStandWhereTheyAlwaysHave) {
    Start();
    form->DrawTitle(0);
    // "ピコタマ" from (130, 100), "ハイスコア:0" from (110, 120), both lime.
    const Box title = Ink({0, 95, 300, 119});
    // The text is placed at 130, but a glyph may leave a few empty columns before its first ink.
    EXPECT_GE(title.left, 130);
    EXPECT_LE(title.left, 134);
    EXPECT_GE(title.top, 100);
    const Box score = Ink({0, 119, 300, 145});
    EXPECT_GE(score.left, 110);
    EXPECT_LE(score.left, 114);
    EXPECT_TRUE(Blank({0, 0, 300, 95}));
    EXPECT_TRUE(Blank({0, 145, 300, 403})) << "variant 0 shows no pictures";
    for (int y = 100; y < 145; ++y)
        for (int x = 0; x < 300; ++x) {
            // Black background passes as well, and so do the darker greens of smoothed edges; a
            // trace of red or blue in any pixel fails.
            const std::uint32_t p = Pixel(x, y);
            ASSERT_EQ(p & 0xFF00FF, 0u) << "lime: no red, no blue at " << x << "," << y;
        }
    EXPECT_EQ(host.PresentCount(), 1u);
}

TEST_F(ScreensTest, TitlePicturesAreCentredOnTheOuterWindowWidth) {
    Start();
    // x = round((24 + 306) / 2) - 10 = 155
    form->DrawTitle(1);
    EXPECT_EQ(Pixel(155, 200), kPlayerPixel);
    EXPECT_EQ(Pixel(154, 200), 0u);
    EXPECT_EQ(Pixel(155 + 23, 200 + 23), kPlayerPixel);
    EXPECT_EQ(Pixel(155, 250), kItemPixel);
    form->DrawTitle(2);
    EXPECT_EQ(Pixel(155, 200), kPlayerPixel);
    EXPECT_EQ(Pixel(155, 250), kEnemyPixel);
    // The enemy is 18 pixels wide, so this is the first column to its right.
    EXPECT_EQ(Pixel(155 + 18, 250), 0u);

    SpriteSizes odd;
    odd.playerW = 25;  // (25 + 306) / 2 = 165.5 -> 166
    form.reset();
    Start(odd);
    form->DrawTitle(1);
    // One column further right than the 24-pixel player: 166 - 10.
    EXPECT_EQ(Pixel(156, 200), kPlayerPixel);
    EXPECT_EQ(Pixel(155, 200), 0u);
}

TEST_F(ScreensTest, GameOverShowsTheFinalScoreInTheLastHudColour) {
    Start();
    StartGame();
    Script script;
    script.answers = {1, 1, 54, 154};  // HUD: blue 154, green 254
    form->Rng().script = script.Fn();
    S().FrameCount = 39;
    // The frame starting at 39 rolls 40 object dice. The first 1 in the list serves as one of
    // them, so 39 more go in front; the star die and both colour draws then get the answers meant
    // for them.
    for (int i = 0; i < 39; ++i) script.answers.push_front(1);  // 40 object dice in all
    Frame();                                                    // the last play frame raises Score to 1
    EXPECT_EQ(S().Score, 1);
    // The next frame finds no hit points and draws the game-over screen without new colour draws,
    // so the HUD's colour must have been kept.
    S().HP = 0;
    Frame();
    ASSERT_TRUE(S().GameOverMode);
    const Box over = Ink({0, 95, 300, 125});
    EXPECT_GE(over.left, 120);
    EXPECT_LE(over.left, 124);
    const Box score = Ink({0, 145, 300, 175});
    EXPECT_GE(score.left, 120);
    EXPECT_TRUE(Blank({0, 0, 300, 95}));
    // The strongest pixel carries the HUD colour: red 0, green 254, blue 154.
    std::uint32_t strongest = 0;
    // Smoothed edges mix the text colour with black, so the pixel with the most green is the one
    // nearest to the full colour.
    for (int y = 145; y < 175; ++y)
        for (int x = 120; x < 300; ++x)
            if ((Pixel(x, y) >> 8 & 0xFF) > (strongest >> 8 & 0xFF)) strongest = Pixel(x, y);
    EXPECT_EQ(strongest >> 16, 0u);
    EXPECT_NEAR(double(strongest >> 8 & 0xFF), 253, 2);
    EXPECT_NEAR(double(strongest & 0xFF), 153, 2);
}

}  // namespace
