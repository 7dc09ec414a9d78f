// The figures a reviewer reads, on small games made by hand whose figures
// are known (a frame is 14 ms; a minute's window is 4,285 frames).
#include "board/play_figures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::uint8_t kL = replay::kKeyLeft, kR = replay::kKeyRight, kS = replay::kKeySpace;

struct FiguresCase {
    std::string name;
    replay::Replay r;
    std::uint32_t start, gameOver;
    board::PlayFigures want;
};

replay::Replay Game(std::uint32_t frames, std::vector<replay::KeyChange> changes) {
    replay::Replay r;
    r.seed = 1;
    r.frames = frames;
    r.changes = std::move(changes);
    return r;
}

TEST(PlayFigures, CountsTheChangesOfPlayOnly) {
    // Space on frame 0 leaves the title; play is frames 1 to 6000 (84 s),
    // the game over on 6001. Its changes: Space let go on frame 1, ten
    // changes two frames apart from frame 100, one on frame 5000; the one on
    // the game-over frame is no part of the game.
    std::vector<replay::KeyChange> burst = {{0, kS}, {1, 0}};
    for (std::uint32_t k = 0; k < 10; ++k) burst.push_back({100 + 2 * k, k % 2 ? kR : kL});
    burst.push_back({5000, 0});
    burst.push_back({6001, kL});

    const FiguresCase cases[] = {
        // 12 changes in 84 s; the busiest minute (4,285 frames, 59.99 s) holds
        // frames 1-118: 11 changes; frame 5000 is more than a minute after 100.
        {"a burst", Game(6002, burst), 1, 6001, {84.0, 12, 12 / 84.0, 11 / 59.99, 28}},
        // Shorter than a minute: the busiest minute is the whole play (0.7 s).
        {"a short game", Game(60, {{5, kS}, {20, kR}, {30, kL}}), 6, 56, {0.7, 2, 2 / 0.7, 2 / 0.7, 140}},
        // One change: no gap. A change on the first frame of play counts.
        {"held keys", Game(1000, {{0, kS}, {1, kR}}), 1, 999, {13.972, 1, 1 / 13.972, 1 / 13.972, std::nullopt}},
        {"keys held from the title on", Game(1000, {{0, kS | kR}}), 1, 999, {13.972, 0, 0, 0, std::nullopt}},
        {"no play", Game(10, {{0, kS}}), 5, 5, {0, 0, 0, 0, std::nullopt}},
    };
    for (const FiguresCase& c : cases) {
        const board::PlayFigures f = board::Figures(c.r, c.start, c.gameOver);
        EXPECT_NEAR(f.seconds, c.want.seconds, 1e-9) << c.name;
        EXPECT_EQ(f.changes, c.want.changes) << c.name;
        EXPECT_NEAR(f.changesPerSecond, c.want.changesPerSecond, 1e-9) << c.name;
        EXPECT_NEAR(f.busiestMinute, c.want.busiestMinute, 1e-9) << c.name;
        EXPECT_EQ(f.shortestGapMs, c.want.shortestGapMs) << c.name;
    }
}

TEST(PlayFigures, RefusesFramesOutsideTheReplay) {
    EXPECT_THROW(board::Figures(Game(10, {}), 6, 5), std::invalid_argument);
    EXPECT_THROW(board::Figures(Game(10, {}), 1, 11), std::invalid_argument);
}

}  // namespace
