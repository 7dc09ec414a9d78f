// The play frame, the spawners and the spark pass, driven with a scripted
// generator so that every draw and every outcome is chosen by the test.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/game_fixture.h"

namespace {

using namespace gametest;
using Keys = plat::HeadlessHost;

// Runs single play frames and direct spawn calls on random draws picked by the test, then compares
// the form's state with results worked out by hand. Restart builds a form, takes it past the title
// and then attaches the script, so draws made before play are not in the recorded list. A test
// sets state through S(), lets Frame or a spawn call run, and reads back positions, hit points,
// blocks, cues and the bounds the generator was asked for. Objects travel up the field, towards
// smaller Y.
class PlayTest : public GameTest {
protected:
    void SetUp() override { Restart({}); }
    void Restart(const SpriteSizes& sz) {
        form.reset();
        Start(sz);
        StartGame();
        form->Rng().script = script.Fn();
        form->OnCue = [this](int c) { cues.push_back(c); };
    }
    // An object placed so that this frame's move brings it to (x, y).
    void Place(int i, int x, int y, int kind, int size = 18, int speed = 1) {
        // A move takes the speed off Y, so the object is stored lower by that much: for y = 195
        // and speed 1 it starts at 196.
        S().Objs[std::size_t(i)] = {x, y + speed, size, speed, kind};
    }
    Script script;
    // Cue numbers in the order the form raised them. Restart does not empty the list, so a test
    // that compares it more than once clears it in between.
    std::vector<int> cues;
};

TEST_F(PlayTest, DrawsInTheFixedOrderAndOnlyBehindTestsThatHeld) {
    Frame();
    EXPECT_EQ(script.asked, (std::vector<std::int32_t>{90000, 10, 155, 155})) << "first frame: one object die";

    script.asked.clear();
    // A frame rolls FrameCount + 1 object dice, here 5, then the star die (10) and the two HUD
    // colour draws (155). No die gives 0, so no spawn draws come between them.
    S().FrameCount = 4;
    Frame();
    EXPECT_EQ(script.asked, (std::vector<std::int32_t>{90000, 90000, 90000, 90000, 90000, 10, 155, 155}));

    // Spawned object, then star; a twinkling star draws twice, a steady one never.
    script.asked.clear();
    S().FrameCount = 0;
    script.answers = {0, /*object*/ 100, 4, 9, /*star die*/ 0, /*star*/ 50, 0, /*twinkle*/ 0, 1};
    Frame();
    // The 0 on the object die brings in that object's three draws before the star die is rolled.
    // The star spawned next already draws for its twinkling in the same frame, ahead of the HUD.
    EXPECT_EQ(script.asked, (std::vector<std::int32_t>{90000, 300 - 18, 5, 10, 10, 299, 5, 2, 2, 155, 155}));
    EXPECT_EQ(S().Stars[1].Twinkle, 1);
    EXPECT_EQ(S().Stars[1].Size, 2) << "rand(2) + 1";
}

TEST_F(PlayTest, RingsFillFromSlotOneAndNeverReachTheirLastEntry) {
    // The cursor moves on before a slot is filled, so the first object goes into slot 1. Slots 0
    // to 299 are reused in turn; entry 300 keeps its parked Y of -1000.
    for (int i = 0; i < 301; ++i) form->SpawnObjects(0);
    EXPECT_EQ(S().ObjCursor, 1) << "the 300th went into 0, the 301st into 1";
    EXPECT_EQ(S().Objs[300].Y, -1000);
    for (int i = 0; i < 501; ++i) form->SpawnStars(0);
    EXPECT_EQ(S().StarCursor, 1);
    EXPECT_EQ(S().Stars[500].Y, -199);
    for (int i = 0; i < 32; ++i) form->SpawnSparks(0, 0, 10);
    EXPECT_EQ(S().SparkCursor, 1) << "31 slots, 0 to 30";
    form->SpawnObjects(-1);
    EXPECT_EQ(S().ObjCursor, 1) << "a negative count spawns nothing";
    // The argument is the highest index of a loop from 0: a count of 2 makes three objects and
    // takes the cursor from 1 to 4.
    form->SpawnObjects(2);
    EXPECT_EQ(S().ObjCursor, 4) << "n + 1 objects";
}

TEST_F(PlayTest, SpeedsGrowWithTheAgeOfTheGame) {
    // Speed is 1 + FrameCount / 1000 with halves rounded to even: 500 gives 1 + 0, 1500 gives 1 +
    // 2, and 2500 gives 1 + 2 again, so the steps are not evenly spaced.
    const std::pair<int, int> objectSpeeds[] = {{0, 1},    {500, 1},  {501, 2},  {1499, 2}, {1500, 3},
                                                {2500, 3}, {2501, 4}, {3500, 5}, {4500, 5}, {4501, 6}};
    for (auto [frames, speed] : objectSpeeds) {
        S().FrameCount = frames;
        form->SpawnObjects(0);
        EXPECT_EQ(S().Objs[std::size_t(S().ObjCursor)].Speed, speed) << "FrameCount " << frames;
    }
    // Stars follow 2 + FrameCount / 500 with the same rounding: 1250 is 2.5, rounded to 2, so the
    // speed is 4; one frame later it is 5.
    const std::pair<int, int> starSpeeds[] = {{250, 2},  {251, 3},  {749, 3}, {750, 4},
                                              {1250, 4}, {1251, 5}, {2250, 6}};
    for (auto [frames, speed] : starSpeeds) {
        S().FrameCount = frames;
        form->SpawnStars(0);
        EXPECT_EQ(S().Stars[std::size_t(S().StarCursor)].Speed, speed) << "FrameCount " << frames;
    }
}

TEST_F(PlayTest, ObjectKindsAndSizes) {
    SpriteSizes sz;
    sz.enemy = 18;
    sz.item = 16;
    sz.weapon = 22;
    Restart(sz);
    struct Case {
        std::int32_t itemDie, weaponDie, kind, size;
    } cases[] = {
        {4, 9, game::kEnemy, 18}, {0, 9, game::kItem, 16}, {4, 0, game::kWeapon, 22}, {0, 0, game::kWeapon, 22}};
    // The weapon die wins when both dice show 0. Both are rolled whatever the first one shows, so
    // the sequence of draws does not depend on the kind.
    for (auto c : cases) {
        script.asked.clear();
        script.answers = {7, c.itemDie, c.weaponDie};
        form->SpawnObjects(0);
        const auto& o = S().Objs[std::size_t(S().ObjCursor)];
        EXPECT_EQ(o.Kind, c.kind);
        EXPECT_EQ(o.X, 7);
        EXPECT_EQ(o.Y, 403);
        EXPECT_EQ(o.Size, c.size);
        EXPECT_EQ(script.asked, (std::vector<std::int32_t>{300 - 18, 5, 10}))
            << "X is drawn with the enemy's width";
    }
}

TEST_F(PlayTest, SparksStartWithRoundedDirectionsAndNeverStandStill) {
    // k = 25: sin(0.5) = 0.48 -> 0; k = 0: cos 1 -> 1.  k = 79: sin ~1, cos ~0 -> DY made -1.
    script.answers = {25, 0, 9};
    S().FrameCount = 1000;
    form->SpawnSparks(40, 50, 10);
    const auto& a = S().Sparks[std::size_t(S().SparkCursor)];
    // The two directions are the rounded sine and cosine of k / 50, each from its own draw below
    // FrameCount + 10. The radius is the third draw plus 2, so 9 gives 11.
    EXPECT_EQ((std::vector<int>{a.X, a.Y, a.Radius, a.DX, a.DY, a.Age}), (std::vector<int>{40, 50, 11, 0, 1, 0}));
    script.answers = {79 + 314, 79, 0};  // taken mod 314
    form->SpawnSparks(0, 0, 10);
    const auto& b = S().Sparks[std::size_t(S().SparkCursor)];
    // 393 mod 314 is 79, an angle of 1.58: its sine rounds to 1. The cosine of the second draw
    // rounds to 0, which is replaced by -1.
    EXPECT_EQ(b.DX, 1);
    EXPECT_EQ(b.DY, -1);
    EXPECT_EQ(b.Radius, 2);
    EXPECT_EQ(script.asked, (std::vector<std::int32_t>{1010, 1010, 10, 1010, 1010, 10}));

    // Early in a game every spark falls straight down.
    form->Rng().script = nullptr;
    // Up to frame 17 the draws stay below 27, so the angle is at most 26 / 50 = 0.52; its sine,
    // 0.497, still rounds to 0 and its cosine to 1. From frame 18 on a draw of 27 could give a
    // sideways spark.
    for (int frames = 0; frames <= 17; ++frames) {
        S().FrameCount = frames;
        for (int i = 0; i < 40; ++i) {
            form->SpawnSparks(0, 0, 10);
            const auto& s = S().Sparks[std::size_t(S().SparkCursor)];
            ASSERT_EQ(s.DX, 0);
            ASSERT_EQ(s.DY, 1);
            ASSERT_GE(s.Radius, 2);
            ASSERT_LE(s.Radius, 11);
        }
    }
}

TEST_F(PlayTest, KeysMoveThePlayerWithinTheField) {
    struct Case {
        int x, y;
        std::uint8_t keys;
        int wantX, wantY;
    } cases[] = {
        {100, 100, Keys::kKeyLeft | Keys::kKeyRight, 100, 100},
        {100, 100, Keys::kKeyUp | Keys::kKeyDown, 100, 100},
        {100, 100, Keys::kKeyRight | Keys::kKeyDown, 102, 102},
        {1, 1, Keys::kKeyLeft | Keys::kKeyUp, 0, 0},
        {275, 378, Keys::kKeyRight | Keys::kKeyDown, 276, 379},  // 300 - 24, 403 - 24
        {-50, 900, 0, 0, 379},
    };
    // The step is 2 pixels, and the limits are applied after it: 1 - 2 = -1 becomes 0, and 275 + 2
    // = 277 becomes 276. The last case shows that they also apply when no key is held.
    for (auto c : cases) {
        S().PlayerX = c.x;
        S().PlayerY = c.y;
        Frame(c.keys);
        EXPECT_EQ(S().PlayerX, c.wantX) << c.x << "," << c.y;
        EXPECT_EQ(S().PlayerY, c.wantY) << c.x << "," << c.y;
    }
}

TEST_F(PlayTest, TheBottomLimitUsesTheWidthWhileHitsUseTheHeight) {
    SpriteSizes sz;
    sz.playerW = 20;
    sz.playerH = 30;
    form.reset();
    Start(sz);
    StartGame();
    form->Rng().script = script.Fn();
    S().PlayerX = 100;
    S().PlayerY = 400;
    Frame();
    // 403 - 20, the sprite's width; with its height the limit would be 373.
    EXPECT_EQ(S().PlayerY, 383);
    // An enemy overlapping only the lower rows of the 30-pixel-high sprite hits.
    S().PlayerY = 100;
    // The sprite covers rows 100 to 129, so the enemy meets its last three rows. A square of the
    // width would end at row 119 and miss.
    Place(5, 100, 127, game::kEnemy);
    Frame();
    EXPECT_EQ(S().HP, 0);
}

TEST_F(PlayTest, TouchingAlongAnEdgeIsNoHit) {
    // Player at (162, 100), 24 x 24.
    Place(1, 162 - 18, 100, game::kEnemy);  // left edge
    Place(2, 162 + 24, 100, game::kEnemy);  // right edge
    Place(3, 162, 100 - 18, game::kEnemy);  // top edge
    Place(4, 162, 124, game::kEnemy);       // bottom edge
    Frame();
    EXPECT_EQ(S().HP, 1);
    EXPECT_TRUE(cues.empty());
    // Park the four before the next frame: the one below the player would move up from 124 to 123
    // and hit, hiding what the fifth object does.
    for (int i = 1; i <= 4; ++i) S().Objs[std::size_t(i)].Y = -1000;
    Place(5, 162 + 23, 100 + 23, game::kEnemy);  // one pixel of overlap
    Frame();
    EXPECT_EQ(S().HP, 0);
}

TEST_F(PlayTest, WhatTouchingThePlayerDoes) {
    Place(10, 162, 100, game::kEnemy);
    const int before = S().SparkCursor;
    Frame();
    EXPECT_EQ(S().HP, 0);
    // -100 is beyond the limit for live objects, so the enemy cannot hit again on the next frame.
    EXPECT_EQ(S().Objs[10].Y, -100);
    EXPECT_EQ(cues, std::vector<int>{0});
    // One hit throws six sparks into the slots after the cursor. This early in a game they have no
    // sideways motion, so X is still the player's after their move.
    EXPECT_EQ(S().SparkCursor, before + 6);
    for (int i = before + 1; i <= before + 6; ++i) {
        EXPECT_EQ(S().Sparks[std::size_t(i)].X, 162 + 0) << "started at the player, then moved once";
        EXPECT_GE(S().Sparks[std::size_t(i)].Radius, 1);
    }

    // A frame that starts without hit points turns to game over, so the player needs one again for
    // the item to count.
    S().HP = 1;
    cues.clear();
    Place(11, 162, 100, game::kItem);
    Frame();
    EXPECT_EQ(S().HP, 2) << "no upper limit";
    EXPECT_EQ(cues, std::vector<int>{1});

    cues.clear();
    S().Blocks[3] = 0;
    Place(12, 162, 100, game::kWeapon);
    Frame();
    for (int b : S().Blocks) EXPECT_EQ(b, 1);
    EXPECT_TRUE(cues.empty()) << "a weapon makes no sound";
    Place(13, 162, 100, game::kWeapon);
    Frame();
    for (int b : S().Blocks) EXPECT_EQ(b, 1) << "strength never above 1";
}

TEST_F(PlayTest, AnEnemyAndAnItemTogetherCancelOut) {
    Place(1, 162, 100, game::kEnemy);
    Place(2, 170, 100, game::kItem);
    Frame();
    // 1 - 1 + 1. Hit points are tested at the start of a frame, so the 0 between the two objects
    // ends nothing.
    EXPECT_EQ(S().HP, 1);
    EXPECT_EQ(cues, (std::vector<int>{0, 1}));
    Frame();
    EXPECT_FALSE(S().GameOverMode);
}

TEST_F(PlayTest, TwoEnemiesAtOneHitPointShowMinusOneThenGameOver) {
    Place(1, 162, 100, game::kEnemy);
    Place(2, 170, 104, game::kEnemy);
    const int before = S().SparkCursor;
    Frame();
    EXPECT_EQ(S().HP, -1);
    EXPECT_EQ(cues, (std::vector<int>{0, 0}));
    EXPECT_EQ(S().SparkCursor, before + 12) << "twelve consecutive slots";
    EXPECT_FALSE(S().GameOverMode) << "the frame is finished and presented first";
    Frame();
    EXPECT_TRUE(S().GameOverMode);
}

TEST_F(PlayTest, TheBarrierTakesTheLowestBlockOnly) {
    S().Blocks.fill(1);
    // Blocks are 20 pixels wide, so block 3 covers columns 60 to 79 and block 4 columns 80 to 99.
    // The barrier starts at row 200, within the object's rows 195 to 212.
    Place(1, 70, 195, game::kEnemy);  // columns 70..87: blocks 3 and 4
    Frame();
    EXPECT_EQ(S().Blocks[3], 0);
    EXPECT_EQ(S().Blocks[4], 1);
    EXPECT_EQ(S().Objs[1].Y, -100);
    EXPECT_EQ(S().Sparks[std::size_t(S().SparkCursor)].Y, 200 + 1) << "a burst at the block, moved once";

    // A gap lets objects through; items and weapons cost a block like enemies.
    Place(2, 60, 195, game::kItem);
    Frame();
    EXPECT_EQ(S().Objs[2].Y, 195) << "block 3 is gone: it flies on";
    Place(3, 100, 195, game::kWeapon);
    Frame();
    EXPECT_EQ(S().Blocks[5], 0);
    EXPECT_EQ(S().HP, 1);
}

TEST_F(PlayTest, AnObjectThatHitThePlayerHitsNoBlock) {
    S().Blocks.fill(1);
    S().PlayerX = 100;
    S().PlayerY = 190;
    // The object overlaps both the player and block 5. The player is tested first and the hit
    // moves the object to -100, out of the barrier's reach.
    Place(1, 100, 195, game::kEnemy);
    Frame();
    EXPECT_EQ(S().HP, 0);
    for (int b : S().Blocks) EXPECT_EQ(b, 1);
}

TEST_F(PlayTest, LivenessIsTestedBeforeTheMove) {
    Place(1, 10, -31, game::kEnemy, 18, 1);  // Y = -30 before the move: live once more
    Place(2, 10, -32, game::kEnemy, 18, 1);  // Y = -31: dead
    Frame();
    EXPECT_EQ(S().Objs[1].Y, -31);
    EXPECT_EQ(S().Objs[2].Y, -31);
    Frame();
    EXPECT_EQ(S().Objs[1].Y, -31) << "skipped from now on";
}

TEST_F(PlayTest, OnePointPerFortyFrames) {
    // The frame that brings the count to 40 scores; the next one, reaching 41, does not.
    S().FrameCount = 39;
    Frame();
    EXPECT_EQ(S().Score, 1);
    Frame();
    EXPECT_EQ(S().Score, 1);
    EXPECT_EQ(S().FrameCount, 41);
}

TEST_F(PlayTest, SparksShrinkFadeAndDieOnTheirFrames) {
    auto& sp = S().Sparks[5];
    sp = {100, 100, 3, 1, -1, 0};
    S().FrameCount = 120;  // a multiple of 8 and of 30
    script.fallback = [](std::int32_t n) { return n == 5 || n == 2 || n == 4 ? 0 : n - 1; };
    Frame();
    EXPECT_EQ(sp.Radius, 0) << "shrunk, faded and died in one frame";
    EXPECT_EQ(sp.Age, 1);
    EXPECT_EQ((std::vector<int>{sp.X, sp.Y}), (std::vector<int>{101, 99}));
    // Skips the 121 object dice of frame 120. Between the star die (10) and the HUD draws stand
    // the three draws made for this one spark.
    std::vector<std::int32_t> afterDice(script.asked.begin() + 121, script.asked.end());
    EXPECT_EQ(afterDice, (std::vector<std::int32_t>{10, 5, 2, 4, 155, 155}));

    // A radius of 2 cannot shrink; off the 8th and 30th frames nothing is drawn for a spark.
    sp = {100, 100, 6, 0, 1, 0};
    script.asked.clear();
    S().FrameCount = 7;
    Frame();
    EXPECT_EQ(sp.Radius, 6);
    EXPECT_EQ(script.asked.size(), 8u + 1u + 2u) << "object dice, star die and HUD only";
}

TEST_F(PlayTest, TheHudColourStaysForTheGameOverScreen) {
    // The first two answers keep the object and star dice from spawning. Each HUD draw has 100
    // added, blue first: 54 gives 154 and 154 gives 254.
    script.answers = {1, 1, 54, 154};  // blue 154, green 254
    Frame();
    EXPECT_EQ(form->Back().Canvas().Font.Color, plat::RGB(0, 254, 154));
}

}  // namespace
