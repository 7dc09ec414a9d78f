#include "board/play_figures.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "game/form.h"

namespace board {

namespace {

constexpr double kFrameSeconds = game::kFrameInterval / 1000.0;
// The whole frames in a minute: the busiest minute's window.
constexpr std::uint32_t kMinuteFrames = 60 * 1000 / game::kFrameInterval;

}  // namespace

PlayFigures Figures(const replay::Replay& r, std::uint32_t start, std::uint32_t gameOver) {
    if (start > gameOver || gameOver > r.frames)
        throw std::invalid_argument("a game's frames of play lie within its replay");
    std::vector<std::uint32_t> frames;  // of the changes in play
    std::uint8_t held = 0;
    for (const replay::KeyChange& c : r.changes) {
        if (c.keys == held) continue;
        held = c.keys;
        if (c.frame >= start && c.frame < gameOver) frames.push_back(c.frame);
    }
    PlayFigures f;
    const std::uint32_t playFrames = gameOver - start;
    f.seconds = playFrames * kFrameSeconds;
    f.changes = std::uint32_t(frames.size());
    if (playFrames == 0) return f;
    f.changesPerSecond = f.changes / f.seconds;

    // The most changes in any window of a minute's frames: one starting at a
    // change holds at least as many as any other.
    std::size_t most = 0;
    for (std::size_t first = 0, last = 0; first < frames.size(); ++first) {
        while (last < frames.size() && frames[last] - frames[first] < kMinuteFrames) ++last;
        most = std::max(most, last - first);
    }
    f.busiestMinute = double(most) / (std::min(playFrames, kMinuteFrames) * kFrameSeconds);

    for (std::size_t k = 1; k < frames.size(); ++k) {
        const std::uint32_t gap = (frames[k] - frames[k - 1]) * game::kFrameInterval;
        f.shortestGapMs = std::min(f.shortestGapMs.value_or(gap), gap);
    }
    return f;
}

}  // namespace board
