// One game, one identity: the same game sent in the forms a run can give it
// is known as one, and any change to what plays it makes another. Every
// variant is played too, so "the same game" is the game's own judgement and
// not only the identity's.
#include "board/game_identity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "replay/replay_check.h"

namespace {

const std::string kGameDir = PIKOTAMA_SOURCE_DIR;

// A recorded game (the replay driver's golden game_over): Space on frame 0
// starts it on frame 1; it is over on frame 1346 with 33 points.
replay::Replay Recorded() {
    std::string error;
    const auto r = replay::Parse(
        "pikotama-replay 1\nseed 20261213\nbest 0\nscore 33\nframes 1347\n"
        "0 s\n3 -\n20 r\n400 ld\n900 u\nend\n",
        error);
    EXPECT_TRUE(r) << error;
    return r.value_or(replay::Replay{});
}

// `r` with `n` more frames of nothing held on its title, before its Space.
replay::Replay LongerTitle(replay::Replay r, std::uint32_t n) {
    for (replay::KeyChange& c : r.changes) c.frame += n;
    r.frames += n;
    return r;
}

std::string IdentityOf(const replay::Replay& r) {
    const replay::Verdict v = replay::Check(r, kGameDir, 5000);
    EXPECT_TRUE(v.ok) << v.reason;
    EXPECT_EQ(v.score, 33);
    return board::GameIdentity(r, v.start, v.gameOver);
}

TEST(GameIdentity, IsTheSameForTheSameGameWhateverItsRun) {
    const replay::Replay game = Recorded();
    const std::string identity = IdentityOf(game);
    EXPECT_EQ(identity.size(), 64u);
    EXPECT_EQ(identity.find_first_not_of("0123456789abcdef"), std::string::npos) << identity;

    struct Case {
        const char* name;
        replay::Replay r;
    };
    std::vector<Case> cases;
    cases.push_back({"Space one frame later", LongerTitle(game, 1)});
    cases.push_back({"a title of 250 more frames", LongerTitle(game, 250)});
    replay::Replay best = game;
    best.best = 1000;
    cases.push_back({"another best score shown", best});
    replay::Replay overKeys = game;
    overKeys.changes.push_back({1346, replay::kKeyLeft});  // on the game-over frame
    cases.push_back({"a key change on the game-over frame", overKeys});
    // The title held left for a while, then Space together with right: only
    // Space counts there, and the game's first frame holds Space alone.
    replay::Replay titleKeys = LongerTitle(game, 60);
    titleKeys.changes.erase(titleKeys.changes.begin());
    titleKeys.changes.insert(
        titleKeys.changes.begin(),
        {{0, replay::kKeyLeft}, {40, 0}, {60, replay::kKeySpace | replay::kKeyRight}, {61, replay::kKeySpace}});
    cases.push_back({"other keys held on the title", titleKeys});
    cases.push_back({"the stored form of another best", board::StoredForm(best)});
    for (const Case& c : cases) EXPECT_EQ(IdentityOf(c.r), identity) << c.name;

    const replay::Verdict longer = replay::Check(LongerTitle(game, 250), kGameDir, 5000);
    EXPECT_EQ(longer.start, 251u);
    EXPECT_EQ(longer.gameOver, 1596u);
}

TEST(GameIdentity, DiffersWhenAnythingThatPlaysTheGameDoes) {
    const replay::Replay game = Recorded();
    const std::string identity = board::GameIdentity(game, 1, 1346);
    struct Case {
        const char* name;
        replay::Replay r;
    };
    std::vector<Case> cases;
    replay::Replay seed = game;
    seed.seed += 1;
    cases.push_back({"another seed", seed});
    replay::Replay oneFrame = game;  // left alone for one frame of the left-down run
    oneFrame.changes.insert(oneFrame.changes.begin() + 4,
                            {{500, replay::kKeyLeft}, {501, replay::kKeyLeft | replay::kKeyDown}});
    cases.push_back({"another key in one frame of play", oneFrame});
    replay::Replay firstFrame = game;  // Space let go on the first frame of play
    firstFrame.changes[1].frame = 1;
    cases.push_back({"another key on the first frame of play", firstFrame});
    replay::Replay lastFrame = game;  // down instead of up on the last frame of play
    lastFrame.changes.push_back({1345, replay::kKeyDown});
    cases.push_back({"another key on the last frame of play", lastFrame});
    for (const Case& c : cases) EXPECT_NE(board::GameIdentity(c.r, 1, 1346), identity) << c.name;
    // The same keys, one frame of play fewer: the game over would have come sooner.
    EXPECT_NE(board::GameIdentity(game, 1, 1345), identity);
}

TEST(GameIdentity, RefusesFramesOutsideTheReplay) {
    const replay::Replay game = Recorded();
    EXPECT_THROW(board::GameIdentity(game, 10, 9), std::invalid_argument);
    EXPECT_THROW(board::GameIdentity(game, 1, 1348), std::invalid_argument);
    EXPECT_NO_THROW(board::GameIdentity(game, 1347, 1347));
}

TEST(StoredForm, IsTheGameWithBestZero) {
    replay::Replay sent = Recorded();
    sent.best = 5000;
    replay::Replay want = Recorded();
    EXPECT_EQ(board::StoredForm(sent), want);
}

}  // namespace
