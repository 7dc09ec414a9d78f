// The Windows audio device: the software mixer behind the system's wave
// output (winmm), which every Windows has and which runs on WASAPI's shared
// mode underneath. A thread of its own fills each block as the system hands
// it back (an event, no polling): three blocks of 10 ms, so a cue is heard
// about 20-30 ms after its Play, plus the device's own latency.
#pragma once
#include <memory>

#include "runtime/audio/audio_mixer.h"
#include "runtime/audio/dsound.h"

namespace plat {

// Opens the default output device, handing out the device's mixer (for its
// output gain: mute). Fails with DSERR_NODRIVER when there is no device (as
// under Wine without a sound card), in which case the caller runs silent.
HRESULT WaveOutDirectSoundCreate(const GUID* guid, IDirectSound** out, IUnknown* outer,
                                 std::shared_ptr<audio::Mixer>& mixer);

}  // namespace plat
