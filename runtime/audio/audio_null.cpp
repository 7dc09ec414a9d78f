#include <memory>

#include "runtime/audio/audio_device.h"
#include "runtime/audio/dsound.h"

namespace plat {

// Nothing renders this device's mixer, so playing buffers keep their
// position and stay "playing" until stopped.
HRESULT NullDirectSoundCreate(const GUID*, IDirectSound** out, IUnknown* outer) {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    audio::DeviceConfig config;
    config.mixer = std::make_shared<audio::Mixer>(44100);
    *out = audio::NewSoftDevice(std::move(config));
    return DS_OK;
}

}  // namespace plat
