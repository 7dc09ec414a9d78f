// Web Audio through a ScriptProcessorNode: the node asks for 512 frames at a
// time (about 11 ms) on the page's own thread, which is the thread the game
// runs on, so the mixer needs no second thread here. A cue reaches the output
// device within that block plus the context's own ~10 ms; the device adds
// its latency (hardware: usually 10-20 ms). An AudioWorklet would run off the
// page's thread but needs the mixer in a second wasm instance with shared
// memory, which a page served by any plain web server cannot have.
#include "platform/web/audio_web.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "runtime/audio/audio_device.h"

namespace {

constexpr int kFramesPerBlock = 512;
// The rate of most phones' and computers' output devices.
constexpr int kSampleRate = 48000;

}  // namespace

// JavaScript from here: the formatter would split its === and =>.
// clang-format off
// The output's sample rate, or 0 when the page has no Web Audio. The rate
// is fixed here, because the context itself comes later: a browser may take
// a long while to make one (1.4 s in a headless Chromium without a sound
// card), so it is made once the first picture is on the screen, or at the
// first gesture if that comes sooner; the browser resamples where the
// device runs at another rate. It stays silent until a gesture (a key, a
// tap) starts it.
// Each block is mixed and converted to the context's floats in wasm; the
// page's thread only copies the two channels out.
EM_JS(double, pikotama_audio_open, (void* output, void* planar, int frames, int rate), {
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) return 0;
    const audio = {context: null, node: null, peak: 0};
    const create = () => {
        if (audio.context || Module.pikotamaAudio !== audio) return;
        try {
            audio.context = new AudioContextClass({latencyHint: 'interactive', sampleRate: rate});
        } catch (e) {
            return;  // no sound, as without a sound card
        }
        const node = audio.context.createScriptProcessor(frames, 0, 2);
        node.onaudioprocess = (event) => {
            audio.peak = _pikotama_audio_render(output);  // the loudest sample played so far, for tests
            const at = planar >> 2;
            event.outputBuffer.getChannelData(0).set(HEAPF32.subarray(at, at + frames));
            event.outputBuffer.getChannelData(1).set(HEAPF32.subarray(at + frames, at + 2 * frames));
        };
        node.connect(audio.context.destination);
        audio.node = node;
    };
    audio.gestures = ['keydown', 'touchend', 'pointerup'];
    audio.resume = () => {
        create();
        if (audio.context && audio.context.state === 'suspended') audio.context.resume();
    };
    for (const type of audio.gestures) window.addEventListener(type, audio.resume);
    requestAnimationFrame(() => setTimeout(create, 0));
    Module.pikotamaAudio = audio;
    return rate;
});

EM_JS(void, pikotama_audio_close, (), {
    const audio = Module.pikotamaAudio;
    if (!audio) return;
    for (const type of audio.gestures) window.removeEventListener(type, audio.resume);
    if (audio.context) {
        audio.node.onaudioprocess = null;
        audio.node.disconnect();
        audio.context.close();
    }
    Module.pikotamaAudio = null;
});
// clang-format on

namespace plat {
namespace {

class WebOutput final : public audio::AudioOutput {
public:
    WebOutput() : buffer_(std::size_t(kFramesPerBlock) * 2), planar_(std::size_t(kFramesPerBlock) * 2) {}
    ~WebOutput() override {
        if (rate_ > 0) pikotama_audio_close();
    }
    WebOutput(const WebOutput&) = delete;
    WebOutput& operator=(const WebOutput&) = delete;

    // The output's sample rate; 0 when the page has no Web Audio.
    std::uint32_t Open() {
        rate_ = std::uint32_t(pikotama_audio_open(this, planar_.data(), kFramesPerBlock, kSampleRate));
        return rate_;
    }
    void Attach(std::shared_ptr<audio::Mixer> mixer) { mixer_ = std::move(mixer); }
    // One block into planar_ (the left channel, then the right, as Web
    // Audio's floats); returns the loudest sample played so far.
    int Render() {
        if (mixer_) mixer_->Render(buffer_.data(), kFramesPerBlock);
        for (int i = 0; i < kFramesPerBlock; ++i) {
            const int l = buffer_[2 * std::size_t(i)], r = buffer_[2 * std::size_t(i) + 1];
            planar_[std::size_t(i)] = float(l) / 32768;
            planar_[std::size_t(kFramesPerBlock + i)] = float(r) / 32768;
            peak_ = std::max({peak_, std::abs(l), std::abs(r)});
        }
        return peak_;
    }

private:
    std::uint32_t rate_ = 0;
    std::shared_ptr<audio::Mixer> mixer_;
    std::vector<std::int16_t> buffer_;  // zeros until a mixer is attached
    std::vector<float> planar_;
    int peak_ = 0;
};

}  // namespace

HRESULT WebDirectSoundCreate(const GUID*, IDirectSound** out, IUnknown* outer,
                             std::shared_ptr<audio::Mixer>& mixer) {
    mixer.reset();
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    auto output = std::make_unique<WebOutput>();
    // The mixer runs at the output's rate and converts every voice to it.
    const std::uint32_t rate = output->Open();
    if (rate == 0) return DSERR_NODRIVER;
    mixer = std::make_shared<audio::Mixer>(rate);
    output->Attach(mixer);
    audio::DeviceConfig config;
    config.mixer = mixer;
    config.convert = &audio::ConvertToStereo16;
    config.output = std::move(output);
    *out = audio::NewSoftDevice(std::move(config));
    return DS_OK;
}

}  // namespace plat

extern "C" EMSCRIPTEN_KEEPALIVE int pikotama_audio_render(void* output) {
    return static_cast<plat::WebOutput*>(output)->Render();
}
