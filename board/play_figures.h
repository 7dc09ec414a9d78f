// Plain figures of how a game was played, for a person reviewing a game
// high on the board: a program steering it changes keys faster, more evenly
// and closer together than hands do. Figures only; the board judges nothing
// by them.
#pragma once
#include <cstdint>
#include <optional>

#include "replay/replay_file.h"

namespace board {

struct PlayFigures {
    double seconds = 0;                          // the length of play
    std::uint32_t changes = 0;                   // frames of play whose held keys differ from the frame before
    double changesPerSecond = 0;                 // over the whole play
    double busiestMinute = 0;                    // changes a second in the minute of play holding the most
                                                 // (the whole play when it is shorter)
    std::optional<std::uint32_t> shortestGapMs;  // between two changes; none with fewer than two
};

// The figures of the frames of play from `start` to before `gameOver` (the
// verdict's frames for the replay); a change on `start` counts, the title's
// keys being the ones before it. Throws std::invalid_argument unless
// start <= gameOver <= r.frames.
PlayFigures Figures(const replay::Replay& r, std::uint32_t start, std::uint32_t gameOver);

}  // namespace board
