// Game controllers as a second keyboard, bound by the input map
// (input_map.h). Controllers may come and go while the game runs; any of them
// may hold a key.
#pragma once
#include <memory>
#include <vector>

#include "platform/host/input_map.h"

struct _SDL_GameController;  // NOLINT(bugprone-reserved-identifier): SDL's own name, to keep SDL.h out
union SDL_Event;

namespace plat {

// The control an SDL controller button is, PadControl::None for one the
// input map does not name.
PadControl PadControlOfSdlButton(int button);

class SdlGamepads {
public:
    SdlGamepads();
    ~SdlGamepads();
    SdlGamepads(const SdlGamepads&) = delete;
    SdlGamepads& operator=(const SdlGamepads&) = delete;

    // Opens a controller that was plugged in and closes one that was pulled out.
    void Handle(const SDL_Event& event);
    // Whether any open controller holds the key, as of the last event pump.
    bool Held(int vk) const;
    int Count() const { return int(pads_.size()); }
    void CloseAll() { pads_.clear(); }

private:
    struct Closer {
        void operator()(_SDL_GameController* pad) const;
    };
    std::vector<std::unique_ptr<_SDL_GameController, Closer>> pads_;
};

}  // namespace plat
