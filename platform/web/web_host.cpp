#include "platform/web/web_host.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>

#include "platform/web/audio_web.h"
#include "runtime/exception.h"

// The page side. The page (web/index.html) holds a <canvas id="screen">; the
// dialog is built here so that the host alone decides how errors look.

// JavaScript from here: the formatter would split its === and =>.
// clang-format off
EM_JS(void, pikotama_page_setup, (void* host, const char* caption, int width, int height, int colour), {
    Module.pikotamaHost = host;  // for the page's touch and buttons: _pikotama_touch(host, touch, down)
    document.title = UTF8ToString(caption);
    const canvas = document.getElementById('screen');
    canvas.width = width;
    canvas.height = height;
    canvas.style.background = 'rgb(' + (colour & 255) + ',' + ((colour >> 8) & 255) + ',' + ((colour >> 16) & 255) + ')';
    // A low-latency canvas: its pictures reach the screen without a commit
    // of the whole page to the compositor on every frame, which on a slow
    // processor was most of the page's work.
    Module.pikotamaContext = canvas.getContext('2d', {alpha: false, desynchronized: true});
    Module.pikotamaWidth = width;
    Module.pikotamaImage = null;
    Module.pikotamaFrames = 0;
    window.dispatchEvent(new Event('resize'));  // the page fits the canvas to the window
});

// `frame`: a frame of the game, counted for tests; else the same picture again.
EM_JS(void, pikotama_page_present, (const void* rgba, int bytes, int frame), {
    // The picture is read where the host left it in wasm memory, not copied:
    // the ImageData is a view of it, made again only when the memory grows.
    let image = Module.pikotamaImage;
    if (!image || image.data.buffer !== HEAPU8.buffer || image.data.byteOffset !== rgba) {
        image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, bytes), Module.pikotamaWidth);
        Module.pikotamaImage = image;
    }
    Module.pikotamaContext.putImageData(image, 0, 0);
    // When the first picture came, for anyone measuring the page's start.
    if (frame && Module.pikotamaFrames++ === 0) performance.mark('pikotama-first-frame');
});

// The picture at a size that is no whole scale, on a canvas of its own laid
// over the game's (which keeps the game's own pixels, and takes the touches).
// Read in place, as the game's picture is.
EM_JS(void, pikotama_page_present_sharp, (const void* rgba, int width, int height), {
    const context = Module.pikotamaSharpContext;
    if (!context || context.canvas.width !== width || context.canvas.height !== height) return;
    let image = Module.pikotamaSharpImage;
    if (!image || image.data.buffer !== HEAPU8.buffer || image.data.byteOffset !== rgba || image.width !== width ||
        image.height !== height) {
        image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width);
        Module.pikotamaSharpImage = image;
    }
    context.putImageData(image, 0, 0);
});

// Where the page's fit() finds the picture's size in device pixels (scale 0:
// no whole scale, drawn on the sharp canvas, which is readied or removed here).
EM_JS(void, pikotama_page_place, (int scale, int width, int height), {
    Module.pikotamaPlacement = {scale, width, height};
    let sharp = document.getElementById('sharp');
    Module.pikotamaSharpImage = null;
    if (scale) {
        if (sharp) sharp.remove();
        Module.pikotamaSharpContext = null;
        return;
    }
    if (!sharp) {
        sharp = document.createElement('canvas');
        sharp.id = 'sharp';
        document.getElementById('screen').after(sharp);
    }
    sharp.width = width;
    sharp.height = height;
    Module.pikotamaSharpContext = sharp.getContext('2d', {alpha: false, desynchronized: true});
});

EM_JS(void, pikotama_page_dialog, (void* host, const char* caption, const char* message), {
    let dialog = document.getElementById('error-dialog');
    if (!dialog) {
        dialog = document.createElement('dialog');
        dialog.id = 'error-dialog';
        dialog.innerHTML = '<div class="caption"></div><div class="body"><span class="icon">&#x2716;</span>' +
                           '<p class="message"></p></div><form method="dialog"><button>OK</button></form>';
        document.body.appendChild(dialog);
        // Escape closes a modal dialog as OK does.
        dialog.addEventListener('close', () => _pikotama_dialog_closed(dialog.pikotamaHost));
    }
    dialog.pikotamaHost = host;
    dialog.querySelector('.caption').textContent = UTF8ToString(caption);
    dialog.querySelector('.message').textContent = UTF8ToString(message);
    dialog.showModal();
    dialog.querySelector('button').focus();
});

// With `resetKey`, the stored entry the game could not read: a button offers
// to remove it (once the player confirms) and start again.
EM_JS(void, pikotama_page_halt, (const char* message, const char* resetKey), {
    const p = document.createElement('p');
    p.id = 'failure';
    p.textContent = UTF8ToString(message);
    document.getElementById('screen').replaceWith(p);
    if (!resetKey) return;
    const key = UTF8ToString(resetKey);
    const button = document.createElement('button');
    button.id = 'reset-score';
    button.textContent = 'Reset best score / ハイスコアをリセット';
    button.addEventListener('click', () => {
        if (!confirm('The best score will be lost. Reset it and start?\n' +
                     'ハイスコアが消えます。リセットして始めますか？')) return;
        try {
            localStorage.removeItem(key);
        } catch (e) {
        }
        location.reload();
    });
    p.after(button);
});

EM_JS(double, pikotama_day_ms, (), {
    const d = new Date();
    return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 1000 + d.getMilliseconds();
});

// Calls pikotama_host_tick(host) once performance.now() has reached `at`
// (at once for 0). Timers fire a fraction of a millisecond late, at least
// 1 ms after they are set: the last fraction before `at` is waited out by
// passing messages, which lets the page handle its events in between, so
// that the game sees the counter change on time. A timer set from inside a
// timer callback counts as nested, and browsers stretch deeply nested short
// timers to 4 ms; one set from a message event never is. The timer a tick
// asks for is set at once, and a timer that finds its moment come runs the
// tick itself: on a slow phone every task the page wakes for costs. Timers
// set from a tick run by a timer are nested one deeper, but only a tick
// that waits 14 ms sets one (the next frame's tick comes from a message),
// and so long a timer is never stretched.
EM_JS(void, pikotama_page_schedule, (void* host, double at), {
    let timer = Module.pikotamaTimer;
    if (!timer) {
        const channel = new MessageChannel();
        timer = Module.pikotamaTimer = {channel, ticking: false};
        // Sets the timer for `data`, unless it is due within a fraction of a millisecond.
        timer.wait = (data) => {
            const left = data[1] - performance.now();
            if (left < 0.35) return false;
            setTimeout(() => timer.run(data), Math.max(1, Math.floor(left)));
            return true;
        };
        // The tick when it is due; otherwise a timer, or a message for the last fraction.
        timer.run = (data) => {
            if (data[1] - performance.now() > 0) {
                if (!timer.wait(data)) channel.port2.postMessage(data);
                return;
            }
            timer.ticking = true;
            try {
                _pikotama_host_tick(data[0]);
            } finally {
                timer.ticking = false;
            }
        };
        channel.port1.onmessage = (event) => timer.run(event.data);
    }
    if (!(timer.ticking && at > 0 && timer.wait([host, at]))) timer.channel.port2.postMessage([host, at]);
});

// The page's pause and sound buttons (#pause-button, #mute-button) press the
// input map's touches `pause` and `mute`. A finger or the mouse never gives
// them the focus, so that the keys stay the game's; from the keyboard (Tab,
// then Enter or Space) they are pressed as any button is.
EM_JS(void, pikotama_page_buttons, (void* host, int pause, int mute), {
    const bind = (id, touch) => {
        const button = document.getElementById(id);
        if (!button) return;
        button.addEventListener('pointerdown', (event) => {
            event.preventDefault();
            if (button.setPointerCapture) button.setPointerCapture(event.pointerId);
            _pikotama_touch(host, touch, 1);
        });
        for (const type of ['pointerup', 'pointercancel'])
            button.addEventListener(type, () => _pikotama_touch(host, touch, 0));
        // A click with no pointer (detail 0) is the keyboard's.
        button.addEventListener('click', (event) => {
            if (event.detail !== 0) return;
            _pikotama_touch(host, touch, 1);
            _pikotama_touch(host, touch, 0);
        });
    };
    bind('pause-button', pause);
    bind('mute-button', mute);
});

// The page's pause and sound state on its buttons and over the picture.
EM_JS(void, pikotama_page_state, (int paused, int muted), {
    document.body.classList.toggle('paused', !!paused);
    document.body.classList.toggle('muted', !!muted);
    const pause = document.getElementById('pause-button');
    if (pause) pause.setAttribute('aria-pressed', paused ? 'true' : 'false');
    const mute = document.getElementById('mute-button');
    if (mute) mute.setAttribute('aria-pressed', muted ? 'true' : 'false');
});

// What the page decided this run plays (index.html's pikotamaPlay), settled
// before the run began: Module.pikotamaWatched, a replay file's text ('':
// none). Its size in UTF-8 with the terminating zero (0: none), then its bytes.
EM_JS(int, pikotama_page_watch_size, (), {
    const text = Module.pikotamaWatched || "";
    return text ? lengthBytesUTF8(text) + 1 : 0;
});
EM_JS(void, pikotama_page_take_watch, (char* out, int size), {
    stringToUTF8(Module.pikotamaWatched || "", out, size);
});
// The page's replay could not be watched: the page says so on its line, and
// shares nothing of it.
EM_JS(void, pikotama_page_refuse_watch, (const char* reason), {
    Module.pikotamaWatched = "";
    const why = UTF8ToString(reason);
    console.warn('pikotama: The replay cannot be watched: ' + why);
    pikotamaPlay.say('このリプレイは再生できません。', 'This replay cannot be watched: ' + why);
});
// A new run: the page starts again, watching `text` (null: at the title screen).
EM_JS(void, pikotama_page_next_run, (const char* text), {
    pikotamaPlay.watch(text ? UTF8ToString(text) : null);
});
// Today's game is handed to the next page as a mark in the tab's
// sessionStorage (D, or the page's button, today.js): the next page plays
// the day of its own clock.
EM_JS(int, pikotama_page_take_today, (), {
    try {
        const asked = sessionStorage.getItem('pikotama/today') !== null;
        sessionStorage.removeItem('pikotama/today');
        return asked;
    } catch (e) {
        return 0;
    }
});
EM_JS(void, pikotama_page_put_today, (), {
    try {
        sessionStorage.setItem('pikotama/today', '1');
    } catch (e) {
        console.warn("pikotama: today's game cannot be handed to the next page: " + e);
    }
});
// Today's game's mark beside the picture, with its day ('': none).
EM_JS(void, pikotama_page_today, (const char* day), {
    const text = UTF8ToString(day);
    for (const span of document.querySelectorAll('#today-mark .day')) span.textContent = text;
    if (document.body.classList.contains('today') !== !!text) {
        document.body.classList.toggle('today', !!text);
        window.dispatchEvent(new Event('resize'));
    }
});
// The page's replay buttons: what this run is (watching, a game kept). The
// buttons shown while watching take room: the page lays itself out again.
EM_JS(void, pikotama_page_replay, (int watching, int kept), {
    if (document.body.classList.contains('watching') !== !!watching) {
        document.body.classList.toggle('watching', !!watching);
        window.dispatchEvent(new Event('resize'));
    }
    if (kept) window.dispatchEvent(new Event('pikotama-replay-kept'));
});

// Whether a key pressed now is the page's: every key in a text field (the
// board's name), and a control's own keys (`activation`: Space, Enter) on a
// button, link or chooser. On the picture or nowhere, every key is the game's.
EM_JS(int, pikotama_page_takes_key, (int activation), {
    const a = document.activeElement;
    if (!a) return 0;
    if (a.tagName === 'TEXTAREA' || a.isContentEditable || (a.tagName === 'INPUT' && a.type !== 'file')) return 1;
    return activation && !!a.closest('button, a[href], input, select, label');
});

// The page in the browser's full screen, or back.
EM_JS(void, pikotama_page_fullscreen, (), {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen().catch(() => {});
});
// clang-format on

extern "C" EMSCRIPTEN_KEEPALIVE void pikotama_host_tick(void* host) { plat::WebHost::Tick(host); }

// A touch of the input map (input_map.h: plat::Touch) went down or up.
extern "C" EMSCRIPTEN_KEEPALIVE void pikotama_touch(void* host, int touch, int down) {
    static_cast<plat::WebHost*>(host)->OnTouch(plat::Touch(touch), down != 0);
}

// The page's fast-forward button went down or up: as F held.
extern "C" EMSCRIPTEN_KEEPALIVE void pikotama_fast_forward(void* host, int down) {
    static_cast<plat::WebHost*>(host)->OnKey(plat::Key::F, plat::kNoMods, down != 0, false);
}

// The page's Stop button: as Escape pressed.
extern "C" EMSCRIPTEN_KEEPALIVE void pikotama_stop_watching(void* host) {
    static_cast<plat::WebHost*>(host)->PressKey(plat::Key::Escape);
}

extern "C" EMSCRIPTEN_KEEPALIVE void pikotama_dialog_closed(void* host) {
    static_cast<plat::WebHost*>(host)->OnDialogClosed();
}

// The page's fit(): `width` x `height` device pixels of room; the picture's
// size comes back in Module.pikotamaPlacement.
extern "C" EMSCRIPTEN_KEEPALIVE void pikotama_place(void* host, int width, int height) {
    static_cast<plat::WebHost*>(host)->Place(width, height);
}

namespace plat {

// The keyboard's keys as the input map names them: the KeyboardEvent.code
// of each (Plus has no key of its own there: Equal is its key).
static constexpr std::pair<Key, std::string_view> kWebKeys[] = {
    {Key::Left, "ArrowLeft"},
    {Key::Right, "ArrowRight"},
    {Key::Up, "ArrowUp"},
    {Key::Down, "ArrowDown"},
    {Key::Space, "Space"},
    {Key::P, "KeyP"},
    {Key::M, "KeyM"},
    {Key::Minus, "Minus"},
    {Key::KeypadMinus, "NumpadSubtract"},
    {Key::KeypadPlus, "NumpadAdd"},
    {Key::Equals, "Equal"},
    {Key::F11, "F11"},
    {Key::F, "KeyF"},
    {Key::R, "KeyR"},
    {Key::Escape, "Escape"},
    {Key::D, "KeyD"},
    {Key::Enter, "Enter"},
    {Key::KeypadEnter, "NumpadEnter"},
};

Key KeyOfWeb(std::string_view code) { return KeyOfCode<std::string_view>(kWebKeys, code); }

namespace {

// Red and blue change places (the game's blue, green, red in memory and the
// canvas's red, green, blue); the top byte goes.
std::uint32_t SwapRedBlue(std::uint32_t p) { return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF); }

// How often a game paused by the player looks at the controllers.
constexpr double kFrameMs = 14;
// How long one task runs a watched game's title frames before the page's
// events have their turn.
constexpr double kSkipSliceMs = 8;

std::uint8_t ModsOf(const EmscriptenKeyboardEvent& e) {
    return std::uint8_t((e.ctrlKey ? kCtrl : 0) | (e.altKey ? kAlt : 0));
}

EM_BOOL OnKeyEvent(int type, const EmscriptenKeyboardEvent* e, void* self) {
    auto* host = static_cast<WebHost*>(self);
    const Key key = KeyOfWeb(e->code);
    // While the dialog is up its button has the keys, as a modal box has;
    // while a text field has the focus (the board's name) its keys are the
    // field's: a space typed there starts no game; Space and Enter on a
    // focused button press the button. Releases still reach the game, so
    // that no key stays held.
    if (key == Key::None || host->DialogOpen()) return EM_FALSE;
    const bool activation = key == Key::Space || key == Key::Enter || key == Key::KeypadEnter;
    if (type == EMSCRIPTEN_EVENT_KEYDOWN && pikotama_page_takes_key(activation)) return EM_FALSE;
    const std::uint8_t mods = ModsOf(*e);
    const Binding* binding = KeyBinding(key, mods);
    host->OnKey(key, mods, type == EMSCRIPTEN_EVENT_KEYDOWN, e->repeat != 0);
    // No scrolling by arrows or Space; the browser's own zoom stays the zoom.
    return binding && binding->command != Command::ZoomIn && binding->command != Command::ZoomOut;
}

// Fingers on the picture steer the touch stick. Taking every touch event
// keeps the browser from scrolling, zooming, selecting or making mouse
// clicks of them.
EM_BOOL OnTouchEvent(int type, const EmscriptenTouchEvent* e, void* self) {
    auto* host = static_cast<WebHost*>(self);
    for (int i = 0; i < std::min(e->numTouches, 32); ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (!t.isChanged) continue;
        switch (type) {
            case EMSCRIPTEN_EVENT_TOUCHSTART:
                host->OnFinger(FingerDown, t.identifier, t.clientX, t.clientY);
                break;
            case EMSCRIPTEN_EVENT_TOUCHMOVE: host->OnFinger(FingerMove, t.identifier, t.clientX, t.clientY); break;
            default: host->OnFinger(FingerUp, t.identifier, t.clientX, t.clientY); break;
        }
    }
    return EM_TRUE;
}

// A controller of the standard layout (the Gamepad API's button and axis
// numbers) as the input map sees it; axes from -1 to 1, y downwards.
PadState PadOfWeb(const EmscriptenGamepadEvent& g) {
    const auto button = [&](int i) { return i < std::min(g.numButtons, 64) && g.digitalButton[i] != 0; };
    const auto axis = [&](int i) {
        if (i >= std::min(g.numAxes, 64) || !std::isfinite(g.axis[i])) return 0;
        return int(std::clamp(g.axis[i], -1.0, 1.0) * 32767);
    };
    PadState pad;
    pad.a = button(0);
    pad.back = button(8);
    pad.start = button(9);
    pad.dpadUp = button(12);
    pad.dpadDown = button(13);
    pad.dpadLeft = button(14);
    pad.dpadRight = button(15);
    pad.leftX = axis(0);
    pad.leftY = axis(1);
    return pad;
}

// Two controllers at once: any button held on either, each stick axis as
// far as either pushes it.
void Merge(PadState& into, const PadState& pad) {
    into.a |= pad.a;
    into.back |= pad.back;
    into.start |= pad.start;
    into.dpadUp |= pad.dpadUp;
    into.dpadDown |= pad.dpadDown;
    into.dpadLeft |= pad.dpadLeft;
    into.dpadRight |= pad.dpadRight;
    if (std::abs(pad.leftX) > std::abs(into.leftX)) into.leftX = pad.leftX;
    if (std::abs(pad.leftY) > std::abs(into.leftY)) into.leftY = pad.leftY;
}

EM_BOOL OnGamepadConnected(int, const EmscriptenGamepadEvent*, void* self) {
    static_cast<WebHost*>(self)->PadConnected();
    return EM_FALSE;
}

EM_BOOL OnFocusEvent(int type, const EmscriptenFocusEvent* e, void* self) {
    // Listening on the window also hears every element of the page gain and
    // lose the focus: a button the player tapped and then left would pause
    // the game for good. Only the window's own events say the page has the
    // keyboard or not.
    if (std::strcmp(e->nodeName, "#window") != 0) return EM_FALSE;
    static_cast<WebHost*>(self)->SetUnfocused(type == EMSCRIPTEN_EVENT_BLUR);
    return EM_FALSE;
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* self) {
    static_cast<WebHost*>(self)->SetHidden(e->hidden != 0);
    return EM_FALSE;
}

}  // namespace

std::string WebHost::SettingsKey() { return SettingsPathBeside(LocalStorageStore::kKey); }

WebHost::WebHost() {
    UseSettings(std::make_unique<LocalStorageStore>(SettingsKey()));
    KeepReplaysBeside<LocalStorageStore>(LocalStorageStore::kKey);
    // One more byte than a replay may have is enough for the parser to refuse it.
    if (const int size = pikotama_page_watch_size(); size > 0) {
        std::string bytes(std::min<std::size_t>(std::size_t(size), replay::kMaxFileBytes + 2), '\0');
        pikotama_page_take_watch(bytes.data(), int(bytes.size()));
        bytes.resize(std::strlen(bytes.c_str()));
        std::string error;
        if (auto r = replay::Parse(bytes, error))
            Watch(std::move(*r));
        else
            pikotama_page_refuse_watch(error.c_str());
    }
    if (pikotama_page_take_today()) PlayTodayNext();
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &OnKeyEvent);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &OnKeyEvent);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &OnFocusEvent);
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &OnFocusEvent);
    emscripten_set_visibilitychange_callback(this, EM_TRUE, &OnVisibility);
    emscripten_set_gamepadconnected_callback(this, EM_TRUE, &OnGamepadConnected);
    emscripten_set_touchstart_callback("#screen", this, EM_TRUE, &OnTouchEvent);
    emscripten_set_touchmove_callback("#screen", this, EM_TRUE, &OnTouchEvent);
    emscripten_set_touchend_callback("#screen", this, EM_TRUE, &OnTouchEvent);
    emscripten_set_touchcancel_callback("#screen", this, EM_TRUE, &OnTouchEvent);
}

WebHost::~WebHost() {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, nullptr);
    emscripten_set_gamepadconnected_callback(nullptr, EM_TRUE, nullptr);
    emscripten_set_touchstart_callback("#screen", nullptr, EM_TRUE, nullptr);
    emscripten_set_touchmove_callback("#screen", nullptr, EM_TRUE, nullptr);
    emscripten_set_touchend_callback("#screen", nullptr, EM_TRUE, nullptr);
    emscripten_set_touchcancel_callback("#screen", nullptr, EM_TRUE, nullptr);
}

void WebHost::CreateForm(const FormDesc& desc) {
    CheckForm(desc, clientWidth_ > 0);
    clientWidth_ = desc.clientWidth;
    clientHeight_ = desc.clientHeight;
    rgba_.assign(std::size_t(clientWidth_) * std::size_t(clientHeight_), 0xFF000000u);
    KeepFrames(desc);
    placement_.width = clientWidth_;
    placement_.height = clientHeight_;
    pikotama_page_setup(this, desc.caption.c_str(), clientWidth_, clientHeight_, int(ColorToRGB(desc.color)));
    pikotama_page_buttons(this, int(Touch::PauseButton), int(Touch::MuteButton));
    StateChanged();
}

void WebHost::ReleaseHeld() {
    stick_.Reset();
    for (bool& held : touchHeld_) held = false;
    tapLetGo_ = false;
}

void WebHost::OnFinger(FingerPhase phase, long id, double x, double y) {
    switch (phase) {
        case FingerDown: stick_.Down(id, x, y); break;
        case FingerMove: stick_.Move(id, x, y); break;
        case FingerUp: stick_.Up(id); break;
    }
    for (Touch touch : {Touch::Tap, Touch::DragLeft, Touch::DragRight, Touch::DragUp, Touch::DragDown}) {
        const bool held = stick_.Holds(touch);
        bool& was = touchHeld_[int(touch)];
        if (touch == Touch::Tap) {
            // A tap quicker than a frame still reaches the game: it stays
            // held until a frame has been shown since it went down.
            tapLetGo_ = !held && was && !framedSinceTap_;
            if (tapLetGo_) continue;
            if (held && !was) framedSinceTap_ = false;
        }
        if (held == was) continue;
        was = held;
        OnTouch(touch, held);
    }
}

void WebHost::PollPads() {
    PadState pad;
    // Browsers show a page no controller before one has announced itself
    // (gamepadconnected, at its first button press): until then there is
    // nothing to read, and the reading itself costs a slow phone's time.
    if (padSeen_ && emscripten_sample_gamepad_data() == EMSCRIPTEN_RESULT_SUCCESS) {
        for (int i = 0; i < emscripten_get_num_gamepads(); ++i) {
            EmscriptenGamepadEvent g;
            if (emscripten_get_gamepad_status(i, &g) == EMSCRIPTEN_RESULT_SUCCESS && g.connected)
                Merge(pad, PadOfWeb(g));
        }
    }
    // The game keys are read from the state itself; Back is a host command,
    // carried out between frames (CarryPadCommand).
    if (pad.back && !pad_.back)
        if (const Binding* b = PadBinding(PadControl::Back); b && !IsGameKey(b->command)) padCommand_ = b->command;
    pad_ = pad;
}

void WebHost::CarryPadCommand() {
    if (const auto command = std::exchange(padCommand_, std::nullopt)) Carry(*command);
}

void WebHost::ToggleFullScreen() { pikotama_page_fullscreen(); }

void WebHost::ReplayChanged(bool kept) {
    pikotama_page_replay(Watching(), kept);
    if (!kept) pikotama_page_today(Today() ? replay::FormatDay(*Today()).c_str() : "");
}

void WebHost::BeginNewRun() {
    running_ = false;  // no idle event after this one
    if (NextToday()) pikotama_page_put_today();
    pikotama_page_next_run(NextWatch() ? replay::Write(*NextWatch()).c_str() : nullptr);
}

void WebHost::SetUnfocused(bool unfocused) {
    SetAway(kUnfocused, unfocused);
    WatchPads();
}

void WebHost::SetHidden(bool hidden) {
    SetAway(kHidden, hidden);
    WatchPads();
}

void WebHost::WatchPads() {
    if (!Away() && running_ && !dialogOpen_ && !scheduled_) Schedule(0);
}

void WebHost::StateChanged() { pikotama_page_state(Paused(), Muted()); }

void WebHost::Resumed() {
    // The idle events go on from where they stopped.
    if (running_ && !dialogOpen_ && !scheduled_) Schedule(0);
}

void WebHost::Place(int width, int height) {
    if (clientWidth_ <= 0) return;
    const Placement placed = PlacePicture(width, height, clientWidth_, clientHeight_);
    const bool resized =
        placed.scale != placement_.scale || placed.width != placement_.width || placed.height != placement_.height;
    placement_ = placed;
    pikotama_page_place(placed.scale, placed.width, placed.height);
    if (!resized) return;
    if (placed.scale == 0) {
        sharp_.Prepare(clientWidth_, clientHeight_, placed.width, placed.height);
        sharpPixels_.assign(std::size_t(placed.width) * std::size_t(placed.height), 0xFF000000u);
    } else {
        sharpPixels_ = {};
    }
    // The picture on the canvas drawn again at the new size.
    ShowPicture(LastFrame(), false);
}

void WebHost::Run(const IdleHandler& onIdle) {
    if (clientWidth_ <= 0) throw Exception("The form has not been created");
    onIdle_ = onIdle;
    running_ = true;
    Schedule(0);
    emscripten_exit_with_live_runtime();
}

void WebHost::Schedule(double at) {
    scheduled_ = true;
    pikotama_page_schedule(this, at);
}

void WebHost::Tick(void* self) {
    auto* host = static_cast<WebHost*>(self);
    host->scheduled_ = false;
    // OK, or the end of the pause, schedules the next idle event.
    if (host->dialogOpen_) return;
    if (host->Paused()) {
        // Paused by the player, the controller's Back may end it: it is
        // still looked at, at the pace of frames. Away, nothing runs.
        if (host->Away()) return;
        host->PollPads();
        host->CarryPadCommand();
        if (host->Paused() && !host->scheduled_) host->Schedule(emscripten_get_now() + kFrameMs);
        return;
    }
    // A handler that did not wait has mostly drawn a frame, and asked again
    // at once it says how long to wait for the next: asked in the same task,
    // which spares a slow phone a task of its own every frame. A second call
    // that does not wait either (a frame that came late) is left to a task
    // of its own, so that the page shows each frame and handles its events.
    // A watched game's title screen runs unshown: as many of its frames as
    // fit in a slice of a frame's time, and the page handles its events
    // between the slices (Escape, the Stop button).
    const double sliceEnd = emscripten_get_now() + kSkipSliceMs;
    for (int call = 0; call < 2 || (host->SkippingTitle() && emscripten_get_now() < sliceEnd); ++call) {
        host->wakeAt_ = 0;
        host->IdleEvent(host->onIdle_);
        // Back, seen by the frame, pauses once the frame is over.
        host->CarryPadCommand();
        if (host->dialogOpen_) return;
        if (host->wakeAt_ > 0 || host->Paused()) break;
    }
    // A handler that waits is called again just as the millisecond counter
    // reaches the moment it waits for: waking any later could make the
    // game's 14 ms a 15. One that did not wait is called again at once.
    host->Schedule(host->wakeAt_);
}

std::uint32_t WebHost::Clock() {
    // Truncation is the point: the counter wraps after 2^32 ms.
    return std::uint32_t(std::uint64_t(emscripten_get_now()));
}

void WebHost::WaitForClock(std::uint32_t due) {
    const double now = emscripten_get_now();
    const auto ahead = std::int32_t(due - std::uint32_t(std::uint64_t(now)));
    if (ahead > 0) wakeAt_ = std::floor(now) + ahead;  // where the counter turns to `due`
}

std::uint32_t WebHost::TimeSeed() { return std::uint32_t(pikotama_day_ms()); }

std::int64_t WebHost::UnixTimeMs() { return std::int64_t(emscripten_date_now()); }

bool WebHost::HeldByState(int vk) {
    // The controllers are read once a frame, by the frame's first look at a key.
    if (!padsRead_) {
        padsRead_ = true;
        PollPads();
    }
    return PadHolds(pad_, vk);
}

void WebHost::Present(const TBitmap& backBuffer) {
    if (rgba_.empty()) return;
    HostShell::Present(backBuffer);
    padsRead_ = false;
    framedSinceTap_ = true;
    if (tapLetGo_) {
        tapLetGo_ = false;
        touchHeld_[int(Touch::Tap)] = false;
        OnTouch(Touch::Tap, false);
    }
}

void WebHost::ShowPicture(const TBitmap& backBuffer, bool frame) {
    const int w = std::min(backBuffer.Width(), clientWidth_);
    const int h = std::min(backBuffer.Height(), clientHeight_);
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* src = backBuffer.ScanLine(y);
        std::uint32_t* dst = rgba_.data() + std::size_t(y) * std::size_t(clientWidth_);
        for (int x = 0; x < w; ++x) dst[x] = 0xFF000000u | SwapRedBlue(src[x]);
    }
    pikotama_page_present(rgba_.data(), int(rgba_.size() * sizeof(std::uint32_t)), frame);
    if (placement_.scale != 0 || sharpPixels_.empty()) return;
    const PixelTarget target{reinterpret_cast<std::uint8_t*>(sharpPixels_.data()),
                             int(placement_.width * sizeof(std::uint32_t)), placement_.width, placement_.height};
    sharp_.Draw(backBuffer, target, 0, 0);
    for (std::uint32_t& p : sharpPixels_) p = 0xFF000000u | SwapRedBlue(p);
    pikotama_page_present_sharp(sharpPixels_.data(), placement_.width, placement_.height);
}

void WebHost::ShowBox(const std::string& text) {
    pending_.push_back(text);
    if (!dialogOpen_) OpenNextDialog();
}

void WebHost::ShowStartupError(const std::string& message, const std::string& file) {
    halted_ = true;
    // The player cannot reach the page's storage otherwise.
    offerScoreReset_ = !file.empty() && file == store_.Name();
    ShowError(message, file);
    emscripten_exit_with_live_runtime();
}

void WebHost::OpenNextDialog() {
    dialogOpen_ = true;
    ReleaseKeys();
    pikotama_page_dialog(this, Title().c_str(), pending_.front().c_str());
}

void WebHost::OnDialogClosed() {
    if (!dialogOpen_) return;
    const std::string shown = std::move(pending_.front());
    pending_.pop_front();
    dialogOpen_ = false;
    if (!pending_.empty()) {
        OpenNextDialog();
    } else if (halted_) {
        pikotama_page_halt(shown.c_str(), offerScoreReset_ ? store_.Name().c_str() : nullptr);
    } else if (running_) {
        Schedule(0);
    }
}

HRESULT WebHost::OpenSound(const GUID* guid, IDirectSound** out, IUnknown* outer,
                           std::shared_ptr<audio::Mixer>& mixer, std::string& whyNone) {
    whyNone = "no Web Audio";
    return WebDirectSoundCreate(guid, out, outer, mixer);
}

}  // namespace plat
