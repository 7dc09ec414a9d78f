// Waiting for what an output thread (SDL's audio thread) does without
// guessing how long it takes: the mixer says each time it has rendered a
// block, and the condition is checked again then, so a busy machine only
// makes the wait longer. An output that stopped rendering for a whole minute
// (a closed device, a hung thread) ends the wait unmet.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>

#include "runtime/audio/audio_mixer.h"

namespace testsupport {

inline bool OnceRendered(const plat::audio::Mixer& mixer, const std::function<bool()>& holds) {
    for (;;) {
        const std::uint64_t seen = mixer.Rendered();
        if (holds()) return true;
        if (!mixer.WaitForRenderAfter(seen, std::chrono::minutes(1))) return holds();
    }
}

}  // namespace testsupport
