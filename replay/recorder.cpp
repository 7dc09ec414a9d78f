#include "game/game_state.h"
#include "replay/replay_check.h"

namespace replay {

Recorder::Recorder(std::uint32_t seed, std::int32_t best) {
    replay_.seed = seed;
    replay_.best = best;
    // A played game changes keys a few hundred times: no growth mid-game.
    replay_.changes.reserve(1024);
}

Recorder::Recorder(const Day& day, std::int32_t best) : Recorder(DailySeed(day), best) { replay_.day = day; }

bool Recorder::Frame(std::uint32_t frame, std::uint8_t keys, const game::GameState& state) {
    if (complete_ || frame != replay_.frames) return complete_;
    keys &= kAllKeys;
    if (keys != held_) {
        replay_.changes.push_back({frame, keys});
        held_ = keys;
    }
    replay_.frames = frame + 1;
    replay_.score = state.Score;
    complete_ = state.GameOverMode;
    return complete_;
}

}  // namespace replay
