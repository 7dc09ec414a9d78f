// The software DirectSound device that every system's output, the silent and the test devices share:
// COM-style objects over the software mixer. Only the backends include this.
//
// Behaviour worth knowing when reading results:
// - A secondary buffer's format must be PCM, 1 or 2 channels, 8 or 16 bits
//   (else DSERR_BADFORMAT); a missing format or inconsistent block size or
//   byte rate is DSERR_INVALIDPARAM.
// - Sample data is limited to kMaxBufferFrames frames; a larger buffer fails
//   with DSERR_OUTOFMEMORY rather than holding gigabytes for a hostile file.
// - 3D parameters are validated and kept but do not change the mix.
// - The window given to SetCooperativeLevel is opaque here and not checked;
//   only the level is.
// - A one-shot buffer that plays to its end stops and rewinds to 0.
// - Objects are called from one thread (the game's); only the mixer runs on
//   another, and it touches nothing but voice state under its own lock.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "runtime/audio/audio_mixer.h"
#include "runtime/audio/dsound.h"

namespace plat::audio {

constexpr DWORD kMaxBufferFrames = DWORD{1} << 24;

// Something whose destruction ends the output (a system's device).
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
};

// An object that carries references the hooks added (see CallHooks::Released).
class HeldObject {
public:
    // Gives up those references; the object may be gone afterwards.
    virtual void DropHeld() = 0;

protected:
    ~HeldObject() = default;
};

// Lets a test device watch and steer every operation.
class CallHooks {
public:
    virtual ~CallHooks() = default;
    // An operation starts; anything but DS_OK is returned in its place and the
    // operation does nothing else.
    virtual HRESULT Enter(std::string_view op, std::string detail) = 0;
    // A Release just left `count` references on an interface of `object`;
    // returns extra references to keep on it (added to the returned count)
    // until the hooks call object.DropHeld().
    virtual ULONG Released(std::string_view op, ULONG count, HeldObject& object) = 0;
    virtual void ObjectCreated() = 0;
    virtual void ObjectDestroyed() = 0;
};

struct DeviceConfig {
    std::shared_ptr<Mixer> mixer;
    SampleConverter convert;              // empty: ConvertToStereo16
    std::shared_ptr<CallHooks> hooks;     // null outside tests
    std::unique_ptr<AudioOutput> output;  // ended when the device object goes away
};

// A device object holding one reference.
IDirectSound* NewSoftDevice(DeviceConfig config);

// The mixer a buffer of such a device plays on; null for any other object.
std::shared_ptr<Mixer> MixerOf(IDirectSoundBuffer* buffer);

}  // namespace plat::audio
