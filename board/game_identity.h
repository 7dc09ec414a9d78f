// When two sent games are the same game. A game is decided by its seed and
// the keys held in each of its frames of play; the run around it is not the
// game: how long the title waited for Space (and what else was held there),
// the best score the title showed, and the keys on or after the game-over
// frame change none of its frames. So the board knows a game by those alone,
// and keeps one file for it.
#pragma once
#include <cstdint>
#include <string>

#include "replay/replay_file.h"

namespace board {

// The game's identity: SHA-256, in 64 lowercase hex digits, of its seed and
// the keys held in each frame from `start` (the first frame of play) to
// before `gameOver` (the first game-over frame), counted from `start`: the
// verdict's `start` and `gameOver` for a replay it accepted. Throws
// std::invalid_argument unless start <= gameOver <= r.frames.
std::string GameIdentity(const replay::Replay& r, std::uint32_t start, std::uint32_t gameOver);

// The replay as the board keeps and serves it: the same game with the best
// score its title showed set to 0, the sender's own best being no part of
// the game (and no business of those who watch it).
replay::Replay StoredForm(const replay::Replay& r);

}  // namespace board
