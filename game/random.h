// The game's one generator. Replays depend on its exact sequence: never add,
// skip or reorder a draw.
#pragma once
#include <cstdint>
#include <functional>

namespace game {

struct Random {
    std::uint32_t seed = 0;
    // Tests put a script in place of the generator to choose every outcome and
    // to see each draw the game makes, in order.
    std::function<std::int32_t(std::int32_t n)> script;

    // A uniform integer in 0 .. n-1.
    std::int32_t operator()(std::int32_t n) {
        if (script) return script(n);
        seed = seed * 134775813u + 1u;
        return std::int32_t((std::uint64_t(seed) * std::uint32_t(n)) >> 32);
    }
};

}  // namespace game
