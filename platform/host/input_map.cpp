#include "platform/host/input_map.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "platform/host/host.h"

namespace plat {

namespace {

// The modifiers and the repeat flag set here have no effect for a game key: KeyBinding ignores the
// first and Route turns game keys away before it looks at the second.
constexpr Binding KeyboardKey(Key key, Command command, const char* name) {
    return {Device::Keyboard, std::uint8_t(key), kNoMods, command, false, name};
}
constexpr Binding Shortcut(Key key, std::uint8_t mods, Command command, bool repeats, const char* name) {
    return {Device::Keyboard, std::uint8_t(key), mods, command, repeats, name};
}
constexpr Binding Pad(PadControl control, Command command, const char* name) {
    return {Device::Pad, std::uint8_t(control), kNoMods, command, false, name};
}
constexpr Binding Finger(Touch touch, Command command, const char* name) {
    return {Device::Touch, std::uint8_t(touch), kNoMods, command, false, name};
}

constexpr Binding kBindings[] = {
    KeyboardKey(Key::Left, Command::Left, "Left arrow"),
    KeyboardKey(Key::Right, Command::Right, "Right arrow"),
    KeyboardKey(Key::Up, Command::Up, "Up arrow"),
    KeyboardKey(Key::Down, Command::Down, "Down arrow"),
    KeyboardKey(Key::Space, Command::Space, "Space"),
    Shortcut(Key::P, kNoMods, Command::Pause, false, "P"),
    Shortcut(Key::M, kNoMods, Command::Mute, false, "M"),
    // Zooming steps on with a held key, as it does in other programs.
    Shortcut(Key::Minus, kCtrl, Command::ZoomOut, true, "Ctrl+Minus"),
    Shortcut(Key::KeypadMinus, kCtrl, Command::ZoomOut, true, "Ctrl+keypad Minus"),
    Shortcut(Key::Plus, kCtrl, Command::ZoomIn, true, "Ctrl+Plus"),
    Shortcut(Key::Equals, kCtrl, Command::ZoomIn, true, "Ctrl+="),  // the unshifted Plus key on many layouts
    Shortcut(Key::KeypadPlus, kCtrl, Command::ZoomIn, true, "Ctrl+keypad Plus"),
    Shortcut(Key::F11, kNoMods, Command::FullScreen, false, "F11"),
    Shortcut(Key::Enter, kAlt, Command::FullScreen, false, "Alt+Enter"),
    Shortcut(Key::KeypadEnter, kAlt, Command::FullScreen, false, "Alt+keypad Enter"),
    Shortcut(Key::Enter, kNoMods, Command::PlayAgain, false, "Enter"),
    Shortcut(Key::KeypadEnter, kNoMods, Command::PlayAgain, false, "keypad Enter"),
    Shortcut(Key::F, kNoMods, Command::FastForward, false, "F"),
    Shortcut(Key::R, kNoMods, Command::WatchBest, false, "R"),
    Shortcut(Key::Escape, kNoMods, Command::StopWatching, false, "Escape"),
    Shortcut(Key::D, kNoMods, Command::TodaysGame, false, "D"),

    Pad(PadControl::DPadLeft, Command::Left, "D-pad left"),
    Pad(PadControl::DPadRight, Command::Right, "D-pad right"),
    Pad(PadControl::DPadUp, Command::Up, "D-pad up"),
    Pad(PadControl::DPadDown, Command::Down, "D-pad down"),
    Pad(PadControl::StickLeft, Command::Left, "left stick left"),
    Pad(PadControl::StickRight, Command::Right, "left stick right"),
    Pad(PadControl::StickUp, Command::Up, "left stick up"),
    Pad(PadControl::StickDown, Command::Down, "left stick down"),
    Pad(PadControl::A, Command::Space, "A"),
    Pad(PadControl::Start, Command::Space, "Start"),
    Pad(PadControl::Back, Command::Pause, "Back"),

    Finger(Touch::Tap, Command::Space, "tap"),
    Finger(Touch::DragLeft, Command::Left, "drag left"),
    Finger(Touch::DragRight, Command::Right, "drag right"),
    Finger(Touch::DragUp, Command::Up, "drag up"),
    Finger(Touch::DragDown, Command::Down, "drag down"),
    Finger(Touch::PauseButton, Command::Pause, "the pause button"),
    Finger(Touch::MuteButton, Command::Mute, "the sound button"),
};

// Compares no modifiers, so it suits pads and touches only; for the keyboard's Enter it would stop
// at the Alt+Enter row.
const Binding* Find(Device device, std::uint8_t code) {
    for (const Binding& b : kBindings)
        if (b.device == device && b.code == code) return &b;
    return nullptr;
}

// Which host command a press carries out; game keys are only held.
bool Route(const Binding* binding, bool down, bool repeat, Command& hostCommand) {
    // The null test must come first, since the rest reads the binding. On false, hostCommand is
    // left as it was. A held Ctrl+Minus passes on each repeat, a held P only on its first press.
    if (!binding || IsGameKey(binding->command) || !down || (repeat && !binding->repeats)) return false;
    hostCommand = binding->command;
    return true;
}

template <typename Code>
bool InRange(Code code, int count) {
    // Zero is None in each of these enums, and count is the last value plus one, so a code that
    // passes fits the state arrays: keys 1 to 17 with kKeyCount at 18.
    return int(code) > 0 && int(code) < count;
}

}  // namespace

// The game's commands stand in the game key table's order.
int VirtualKeyOf(Command command) { return IsGameKey(command) ? kGameKeys[std::size_t(command)].vk : -1; }

// Works by position: the game's commands must stay first in the enum, one for each entry of
// kGameKeys, or a host command would be taken for a held key.
bool IsGameKey(Command command) { return std::size_t(command) < kGameKeys.size(); }

// Writes out only when it returns true; callers pass an uninitialised command and leave on false
// before reading it.
bool CommandOfVirtualKey(int vk, Command& out) {
    for (std::size_t i = 0; i < kGameKeys.size(); ++i)
        if (kGameKeys[i].vk == vk) {
            out = Command(i);
            return true;
        }
    return false;
}

std::span<const Binding> Bindings() { return kBindings; }

const Binding* KeyBinding(Key key, std::uint8_t mods) {
    // Other bits are dropped, as one left in would make the exact comparison below fail.
    mods &= kCtrl | kAlt;
    // Ctrl+Left still finds Left, but Ctrl+P finds nothing, because P's row asks for no modifiers.
    for (const Binding& b : kBindings)
        if (b.device == Device::Keyboard && b.code == std::uint8_t(key) &&
            (IsGameKey(b.command) || b.mods == mods))
            return &b;
    return nullptr;
}

const Binding* PadBinding(PadControl control) { return Find(Device::Pad, std::uint8_t(control)); }
const Binding* TouchBinding(Touch touch) { return Find(Device::Touch, std::uint8_t(touch)); }

bool InputState::OnKey(Key key, std::uint8_t mods, bool down, bool repeat, Command& hostCommand) {
    if (!InRange(key, kKeyCount)) return false;
    bool& was = keys_[int(key)];
    // Has to read the old state before it is overwritten below: a second down without an up
    // between them is a repeat even if the host did not flag it.
    repeat = repeat || (down && was);
    // A host key is kept as down too, so that its own repeats are known as such.
    was = down;
    return Route(KeyBinding(key, mods), down, repeat, hostCommand);
}

bool InputState::OnPad(PadControl control, bool down, Command& hostCommand) {
    if (!InRange(control, kPadControlCount)) return false;
    bool& was = pads_[int(control)];
    const bool repeat = down && was;
    was = down;
    return Route(PadBinding(control), down, repeat, hostCommand);
}

bool InputState::OnTouch(Touch touch, bool down, Command& hostCommand) {
    if (!InRange(touch, kTouchCount)) return false;
    bool& was = touches_[int(touch)];
    const bool repeat = down && was;
    was = down;
    return Route(TouchBinding(touch), down, repeat, hostCommand);
}

bool InputState::Holds(int vk) const {
    Command command;
    if (!CommandOfVirtualKey(vk, command)) return false;
    for (const Binding& b : kBindings) {
        if (b.command != command) continue;
        // A code means something only within its device, so the device picks the array that it
        // indexes.
        const bool* held = b.device == Device::Keyboard ? keys_ : b.device == Device::Pad ? pads_ : touches_;
        if (held[b.code]) return true;
    }
    return false;
}

// Keys still physically down count as up until their next down event, and even a repeat marks them
// held again.
void InputState::ReleaseAll() {
    std::fill(std::begin(keys_), std::end(keys_), false);
    std::fill(std::begin(pads_), std::end(pads_), false);
    std::fill(std::begin(touches_), std::end(touches_), false);
}

// The threshold itself counts: leftX at -16384 holds StickLeft, -16383 does not. The axes are
// tested separately, so a diagonal can hold two directions.
bool PadHoldsControl(const PadState& pad, PadControl control) {
    switch (control) {
        case PadControl::DPadLeft: return pad.dpadLeft;
        case PadControl::DPadRight: return pad.dpadRight;
        case PadControl::DPadUp: return pad.dpadUp;
        case PadControl::DPadDown: return pad.dpadDown;
        case PadControl::StickLeft: return pad.leftX <= -kStickThreshold;
        case PadControl::StickRight: return pad.leftX >= kStickThreshold;
        case PadControl::StickUp: return pad.leftY <= -kStickThreshold;
        case PadControl::StickDown: return pad.leftY >= kStickThreshold;
        case PadControl::A: return pad.a;
        case PadControl::Start: return pad.start;
        case PadControl::Back: return pad.back;
        case PadControl::None: return false;
    }
    return false;
}

bool PadHolds(const PadState& pad, int vk) {
    Command command;
    if (!CommandOfVirtualKey(vk, command)) return false;
    for (const Binding& b : kBindings)
        if (b.device == Device::Pad && b.command == command && PadHoldsControl(pad, PadControl(b.code)))
            return true;
    return false;
}

}  // namespace plat
