// The Windows audio device: the software mixer behind the system's wave
// output (winmm), which every Windows has and which runs on WASAPI's shared
// mode underneath. A thread of its own fills each block as the system hands
// it back (an event, no polling): three blocks of 10 ms, so a cue is heard
// about 20-30 ms after its Play, plus the device's own latency.
//
// A device can go away while the game runs (headphones pulled, a USB card
// gone): a block it refuses, or blocks it stops handing back, make the
// thread reopen the default device; until one opens the game runs silent,
// said once on stderr. The thread never waits for the device for ever.
#pragma once
// The game's own names first: dsound.h stands in for the system's header.
#include "runtime/audio/audio_device.h"
#include "runtime/audio/audio_mixer.h"
#include "runtime/audio/dsound.h"

// windows.h before mmsystem.h, which needs its types.
#include <windows.h>
// clang-format off
#include <mmsystem.h>
// clang-format on

#include <memory>

namespace plat {

// Opens the default output device, handing out the device's mixer (for its
// output gain: mute). Fails with DSERR_NODRIVER when there is no device (as
// under Wine without a sound card), in which case the caller runs silent.
HRESULT WaveOutDirectSoundCreate(const GUID* guid, IDirectSound** out, IUnknown* outer,
                                 std::shared_ptr<audio::Mixer>& mixer);

// The wave output calls the feeder makes: winmm's own, or a test's device.
struct WaveCalls {
    decltype(&::waveOutOpen) open = ::waveOutOpen;
    decltype(&::waveOutPrepareHeader) prepare = ::waveOutPrepareHeader;
    decltype(&::waveOutUnprepareHeader) unprepare = ::waveOutUnprepareHeader;
    decltype(&::waveOutWrite) write = ::waveOutWrite;
    decltype(&::waveOutReset) reset = ::waveOutReset;
    decltype(&::waveOutClose) close = ::waveOutClose;
};

// The output alone, fed from `mixer` through `calls`; null when no device
// opens at first.
std::unique_ptr<audio::AudioOutput> OpenWaveOutput(std::shared_ptr<audio::Mixer> mixer,
                                                   const WaveCalls& calls = {});

}  // namespace plat
