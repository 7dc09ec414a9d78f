/*
 * Records calls on software devices and makes chosen ones fail. Creator hands each device the
 * shared State as its hooks and the State's mixer as its output, so one log, one rule list and one
 * live count cover them all. Fail must be called before the operation it is to affect, and sound
 * advances when the test calls Render.
 */
#include "runtime/audio/audio_test_device.h"

#include <algorithm>
#include <utility>

#include "runtime/audio/audio_device.h"

namespace plat {

struct TestAudioDevice::State final : audio::CallHooks {
    struct Rule {
        std::string op;
        HRESULT code;
        int times;
    };

    std::vector<AudioCall> calls;
    std::vector<Rule> rules;
    // Objects kept alive by injected release counts, until the device goes.
    std::vector<audio::HeldObject*> held;
    std::shared_ptr<audio::Mixer> mixer = std::make_shared<audio::Mixer>(TestAudioDevice::kRate);
    int live = 0;
    bool closing = false;

    // The code of the first rule still pending for `op`, used up by one call.
    HRESULT Take(std::string_view op) {
        // Rules apply in the order they were added. Two failures with code A followed by one with
        // code B give A, A, B and then DS_OK; used-up rules stay in the list at zero.
        for (Rule& r : rules) {
            if (r.times > 0 && r.op == op) {
                --r.times;
                return r.code;
            }
        }
        return DS_OK;
    }

    HRESULT Enter(std::string_view op, std::string detail) override {
        if (closing) return DS_OK;
        // Recorded before the rules are consulted, so calls made to fail appear in the log too.
        calls.push_back({std::string(op), std::move(detail)});
        return Take(op);
    }

    ULONG Released(std::string_view op, ULONG count, audio::HeldObject& object) override {
        // During teardown no rule may add references again, or dropping the held ones would not
        // free the objects.
        if (closing) return 0;
        const auto extra = static_cast<ULONG>(Take(op));
        // An object is listed once even if several of its releases were given extras, so DropHeld
        // is called once for it.
        if (extra != 0 && std::find(held.begin(), held.end(), &object) == held.end()) held.push_back(&object);
        calls.push_back({std::string(op), "count=" + std::to_string(count + extra)});
        return extra;
    }

    void ObjectCreated() override { ++live; }
    void ObjectDestroyed() override { --live; }
};

TestAudioDevice::TestAudioDevice() : state_(std::make_shared<State>()) {}

TestAudioDevice::~TestAudioDevice() {
    // Must come first: the releases that DropHeld causes then leave the log and the rules
    // untouched.
    state_->closing = true;
    // Each held object is alive until DropHeld, so every pointer is still good.
    for (audio::HeldObject* object : std::exchange(state_->held, {})) object->DropHeld();
}

DirectSoundCreateFn TestAudioDevice::Creator() {
    // The returned function does not keep the State alive. Called after the State is gone, it
    // answers DSERR_NODRIVER.
    std::weak_ptr<State> weak = state_;
    return [weak](const GUID*, IDirectSound** out, IUnknown* outer) -> HRESULT {
        auto state = weak.lock();
        if (!state) return DSERR_NODRIVER;
        // Any nonzero code ends the call here, a positive one such as S_FALSE included.
        if (HRESULT hr = state->Enter("DirectSoundCreate", outer ? "outer" : "")) {
            if (out) *out = nullptr;
            return hr;
        }
        if (!out) return DSERR_INVALIDPARAM;
        *out = nullptr;
        if (outer) return DSERR_NOAGGREGATION;
        audio::DeviceConfig config;
        config.mixer = state->mixer;
        config.hooks = state;
        *out = audio::NewSoftDevice(std::move(config));
        return DS_OK;
    };
}

void TestAudioDevice::Fail(const std::string& op, HRESULT code, int times) {
    state_->rules.push_back({op, code, times});
}

const std::vector<AudioCall>& TestAudioDevice::Calls() const { return state_->calls; }

std::vector<std::string> TestAudioDevice::Ops() const {
    std::vector<std::string> ops;
    ops.reserve(state_->calls.size());
    for (const AudioCall& c : state_->calls) ops.push_back(c.op);
    return ops;
}

void TestAudioDevice::ClearCalls() { state_->calls.clear(); }

int TestAudioDevice::LiveObjects() const { return state_->live; }

std::vector<std::int16_t> TestAudioDevice::Render(std::size_t frames) {
    std::vector<std::int16_t> out(frames * 2);
    state_->mixer->Render(out.data(), frames);
    return out;
}

}  // namespace plat
