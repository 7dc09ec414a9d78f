// The audio device in a web page: the software mixer feeding Web Audio.
#pragma once
#include <memory>

#include "runtime/audio/audio_mixer.h"
#include "runtime/audio/dsound.h"

namespace plat {

// Opens the page's audio output. Fails (non-zero) when the browser has no Web
// Audio, in which case the caller runs silent. Browsers start audio only after
// a user gesture: the output stays silent, without error, until the first key
// press resumes it. `mixer` receives the device's mixer (for its output gain:
// mute).
HRESULT WebDirectSoundCreate(const GUID* guid, IDirectSound** out, IUnknown* outer,
                             std::shared_ptr<audio::Mixer>& mixer);

}  // namespace plat
