// The real audio device: a software mixer behind SDL's audio output.
#pragma once
#include <cstdint>
#include <memory>
#include <span>

#include "runtime/audio/audio_mixer.h"
#include "runtime/audio/dsound.h"

namespace plat {

// Opens the default output device. Fails (non-zero) when there is no device,
// in which case the caller runs silent.
HRESULT SdlDirectSoundCreate(const GUID* guid, IDirectSound** out, IUnknown* outer);
// The same, also handing out the device's mixer (for its output gain: mute).
HRESULT SdlDirectSoundCreateWithMixer(const GUID* guid, IDirectSound** out, IUnknown* outer,
                                      std::shared_ptr<audio::Mixer>& mixer);

// The output's format: 16-bit stereo at this rate, in device buffers of this
// many frames.
int SdlOutputRate();
int SdlBufferFrames();

// A buffer's samples in the output's rate and format, so that a voice at its
// nominal frequency plays them frame for frame. Needs no open device.
std::shared_ptr<const audio::SampleData> ConvertForSdlOutput(const WAVEFORMATEX& format,
                                                             std::span<const std::uint8_t> bytes);

}  // namespace plat
