// SHA-256 (FIPS 180-4) of bytes in memory, in portable code: the daily seed
// must come out the same in every build, the page's included, and no system
// library is had on all of them.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace replay {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest Sha256(std::string_view bytes);

}  // namespace replay
