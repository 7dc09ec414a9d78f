#pragma once
#include <cmath>
#include <cstdint>

namespace game {

// Nearest integer, ties to the even neighbour (0.5 -> 0, 1.5 -> 2, 2.5 -> 2):
// every quotient the game turns into a pixel count or a speed goes through here.
inline std::int32_t RoundHalfEven(double x) {
    return std::int32_t(std::nearbyint(x));  // the default rounding mode rounds ties to even
}

}  // namespace game
