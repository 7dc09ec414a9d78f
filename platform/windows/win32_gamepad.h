// XInput controllers as a second keyboard, bound by the input map
// (input_map.h): read by their state, at most once a millisecond, empty
// slots asked again only once a second (asking XInput about an empty slot is
// slow). Buttons for host commands are reported as they go down or up.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "platform/host/input_map.h"

namespace plat {

class Win32Gamepads {
public:
    // Reads the controllers; `onButton` hears Start, Back and A change.
    void Poll(const std::function<void(PadControl control, bool down)>& onButton);
    // Whether any controller held the game key `vk` when last read.
    bool Held(int vk) const;

private:
    static constexpr int kSlots = 4;  // XUSER_MAX_COUNT
    std::array<bool, kSlots> connected_{};
    std::array<PadState, kSlots> pads_{};
    std::uint32_t polledAt_ = 0, rescanAt_ = 0;
    bool polled_ = false;
};

}  // namespace plat
