// The form the game creates, and colour helpers the host tests share.
#pragma once
#include <cstdint>

#include "game/form.h"
#include "platform/host/host.h"

namespace plat::testing_host {

// The window exactly as the game asks for it.
inline FormDesc GameForm() { return game::FormDescription(); }

// A colour value as the pixel word the window shows (fourth byte 0).
inline std::uint32_t PixelWord(TColor color) {
    const auto c = std::uint32_t(ColorToRGB(color));
    return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

}  // namespace plat::testing_host
