// The game standing still while the player is away or has paused it: a run
// paused half-way plays on as if the pause never happened (the same draws,
// the same frames), and the first frame after the pause is the next paced
// one, with nothing made up.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/game_fixture.h"

namespace gametest {
namespace {

class PauseTest : public GameTest {
protected:
    // A new game on the same host; frames count from here.
    void NewGame() {
        Start({}, 388);
        base = host.PresentCount();
    }
    // Idle events until `presents` frames of this game have been shown,
    // holding Right from the 40th frame on.
    void PlayUntil(std::uint64_t presents) {
        while (host.PresentCount() - base < presents) {
            if (host.PresentCount() - base >= 40) host.SetKeys(plat::HeadlessHost::kKeyRight);
            host.RunIdleEvents(1, [&] { form->AEIdle(); });
        }
    }
    std::uint64_t base = 0;
    // What a replay would see of the game.
    struct Seen {
        std::uint32_t rng;
        std::int32_t score, frames, x, y, hp;
        bool title;
        bool operator==(const Seen&) const = default;
    };
    Seen Now() {
        return {form->Rng().seed, S().Score, S().FrameCount, S().PlayerX, S().PlayerY, S().HP, S().TitleMode};
    }
};

TEST_F(PauseTest, APausedGameGoesOnFromTheSameFrameAsIfNeverPaused) {
    NewGame();
    PlayUntil(1);
    // Space on the title: the game starts.
    host.SetKeys(plat::HeadlessHost::kKeySpace);
    PlayUntil(2);
    host.SetKeys(0);
    PlayUntil(300);
    const Seen straight = Now();

    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "P" : "focus");
        NewGame();
        PlayUntil(1);
        host.SetKeys(plat::HeadlessHost::kKeySpace);
        PlayUntil(2);
        host.SetKeys(0);
        PlayUntil(150);
        const Seen before = Now();
        const std::uint32_t lastFrameAt = S().LastTime;
        host.KeyEvent(plat::Key::Right, plat::kNoMods, true);
        ASSERT_LT(host.GetKeyState(plat::VK_RIGHT), 0);

        if (byKey)
            host.PressKey(plat::Key::P);
        else
            host.SetFocus(false);
        EXPECT_TRUE(host.Paused());
        EXPECT_EQ(host.GetKeyState(plat::VK_RIGHT), 0) << "held keys are let go";
        // Five seconds away: no idle event runs, whatever the clock does.
        host.Advance(5000);
        EXPECT_EQ(host.RunIdleEvents(100, [&] { form->AEIdle(); }), 0u);
        EXPECT_EQ(Now(), before);
        EXPECT_EQ(host.PresentCount() - base, 150u);

        if (byKey)
            host.PressKey(plat::Key::P);
        else
            host.SetFocus(true);
        ASSERT_FALSE(host.Paused());
        // The first idle event back runs one frame at once: the next paced one.
        EXPECT_EQ(host.RunIdleEvents(1, [&] { form->AEIdle(); }), 1u);
        EXPECT_EQ(host.PresentCount() - base, 151u);
        EXPECT_EQ(S().FrameCount, before.frames + 1) << "nothing is made up";
        EXPECT_EQ(S().LastTime, lastFrameAt + 5000);
        PlayUntil(300);
        EXPECT_EQ(Now(), straight);
    }
}

}  // namespace
}  // namespace gametest
