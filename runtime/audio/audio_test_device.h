// A device for tests: behaves like the silent device (buffers hold their
// bytes, Lock hands out real regions, duplicates share data) and additionally
// records every call and fails chosen operations with chosen codes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/audio/dsound.h"

namespace plat {

// Operation names used in records and failure rules:
//   "DirectSoundCreate", "SetCooperativeLevel", "CreateSoundBuffer",
//   "DuplicateSoundBuffer", "QueryInterface", "Lock", "Unlock", "Play", "Stop",
//   "SetCurrentPosition", "SetFrequency", "Buffer3D.GetAllParameters",
//   "Buffer3D.SetAllParameters", "Listener.SetAllParameters",
//   "Release.Device", "Release.Primary", "Release.Secondary",
//   "Release.Buffer3D", "Release.Listener"
struct AudioCall {
    std::string op;
    // Key arguments, e.g. "flags=0x40E2 bytes=4410 rate=22050" for
    // CreateSoundBuffer, "hz=22050" for SetFrequency, "pos=0" for
    // SetCurrentPosition, "level=2" for SetCooperativeLevel, "count=0" for a
    // Release (the value returned).
    std::string detail;
};

class TestAudioDevice {
public:
    TestAudioDevice();
    ~TestAudioDevice();
    TestAudioDevice(const TestAudioDevice&) = delete;
    TestAudioDevice& operator=(const TestAudioDevice&) = delete;

    // A DirectSoundCreate bound to this device (it must outlive the objects
    // created through it).
    DirectSoundCreateFn Creator();

    // The next `times` calls of `op` return `code` and do nothing else. For the
    // "Release.*" ops, `code` is instead added to the returned count (the object
    // stays alive as if someone still held those references).
    void Fail(const std::string& op, HRESULT code, int times = 1);

    const std::vector<AudioCall>& Calls() const;
    // Just the op names, in call order.
    std::vector<std::string> Ops() const;
    void ClearCalls();

    // Objects created through this device that are still alive (0 after a clean teardown).
    int LiveObjects() const;

    // Mixes the next `frames` frames of everything playing on the devices
    // made here (16-bit stereo, interleaved, at kRate) and advances their play
    // positions; nothing plays by itself. A buffer at kRate plays one frame
    // per rendered frame; one at half that rate lasts twice as many frames.
    static constexpr std::uint32_t kRate = 44100;
    std::vector<std::int16_t> Render(std::size_t frames);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace plat
