// A replay judged by playing it: the real game on a headless host that reads
// dat/ from the game's folder, shows the replay's best score and writes
// nothing. A replay is good when the game it plays ends in the game-over
// screen exactly at its last frame with exactly its score: a file edited to
// claim more than its keys earn is refused.
#pragma once
#include <cstdint>
#include <string>

#include "replay/replay_file.h"

namespace game {
struct GameState;
}

namespace replay {

struct Verdict {
    bool ok = false;
    std::string reason;        // why it was refused: one line; empty when ok
    std::int32_t score = 0;    // the score the game reached
    std::uint32_t frames = 0;  // the frames played
    // The game within the run, for telling games apart: its first frame of
    // play (the one after the title's frame that saw Space) and its first
    // game-over frame (a good replay's last). Only the keys of the frames
    // from `start` to before `gameOver` play it. 0 while not reached.
    std::uint32_t start = 0;
    std::uint32_t gameOver = 0;
};

// Plays `r` with dat/ from `gameDir`. A replay of more than `maxFrames`
// frames is refused before anything is played.
Verdict Check(const Replay& r, const std::string& gameDir, std::uint32_t maxFrames);

// Writes down a run as it is played, for the replay of its game: fed each
// frame's keys and the state the frame left, from frame 0 on; complete at the
// first game-over frame. Allocates only when the keys change.
class Recorder {
public:
    // `seed`: the seed the game drew; `best`: the best score it showed.
    Recorder(std::uint32_t seed, std::int32_t best);
    // A daily game's: the seed the day's, the replay its day's.
    Recorder(const Day& day, std::int32_t best);

    // Frame `frame` ran with `keys` held and left `state`. Frames after the
    // game is over, or out of order, change nothing. True once complete.
    bool Frame(std::uint32_t frame, std::uint8_t keys, const game::GameState& state);
    bool Complete() const { return complete_; }
    // The replay so far; a whole game once Complete().
    const Replay& Result() const { return replay_; }

private:
    Replay replay_;
    std::uint8_t held_ = 0;
    bool complete_ = false;
};

}  // namespace replay
