// Everything a player can press, declared once: the keyboard's keys, the game
// controller's buttons and stick, the page's touch gestures and on-screen
// buttons, and what each does: one of the game's keys (a virtual key code the
// game reads with GetKeyState) or one of the host's own actions (pause, mute,
// zoom, full screen). Every host turns its own events into the names below in
// one small function and asks this table what they mean; the README's Keys
// section is written from it.
#pragma once
#include <cstdint>
#include <span>
#include <utility>

namespace plat {

// Keys by what is printed on them, whatever the keyboard layout sends.
enum class Key : std::uint8_t {
    None,
    Left,
    Right,
    Up,
    Down,
    Space,
    P,
    M,
    Minus,
    KeypadMinus,
    Plus,
    KeypadPlus,
    Equals,
    F11,
    Enter,
    KeypadEnter,
    F,
    R,
    Escape,
    D,
};
inline constexpr int kKeyCount = int(Key::D) + 1;

// A host names the keys in its own codes by a table of {key, code} pairs: a
// key its table leaves out is simply never reported, whatever the order of
// the enum above.
template <typename Code>
using KeyCodes = std::span<const std::pair<Key, Code>>;
template <typename Code>
constexpr Key KeyOfCode(KeyCodes<Code> table, Code code) {
    for (const auto& [key, c] : table)
        if (c == code) return key;
    return Key::None;
}
template <typename Code>
constexpr Code CodeOfKey(KeyCodes<Code> table, Key key, Code none) {
    for (const auto& [k, code] : table)
        if (k == key) return code;
    return none;
}

// The modifiers that change what a key does; Shift never does (Plus is a
// shifted key on many layouts).
enum Mods : std::uint8_t { kNoMods = 0, kCtrl = 1, kAlt = 2 };

// A game controller as its standard layout names the controls; a stick
// direction counts once the stick is pushed kStickThreshold of the way.
enum class PadControl : std::uint8_t {
    None,
    DPadLeft,
    DPadRight,
    DPadUp,
    DPadDown,
    StickLeft,
    StickRight,
    StickUp,
    StickDown,  // the left stick
    A,
    Start,
    Back,
};
inline constexpr int kPadControlCount = int(PadControl::Back) + 1;
// Half-way, of 32767: a resting or worn stick never moves the player.
inline constexpr int kStickThreshold = 16384;

// Touch in the page: a tap anywhere on the picture, a drag away from where
// the finger went down (held while the finger stays beyond the dead zone in
// that direction; a diagonal holds two), and the page's own buttons.
enum class Touch : std::uint8_t {
    None,
    Tap,
    DragLeft,
    DragRight,
    DragUp,
    DragDown,
    PauseButton,
    MuteButton,
};
inline constexpr int kTouchCount = int(Touch::MuteButton) + 1;
// CSS pixels a finger must move before a drag counts, so that a tap that
// wobbles stays a tap.
inline constexpr int kDragDeadZone = 24;

// What an input does.
enum class Command : std::uint8_t {
    // The game's keys, in the order of the game key table (game_keys.h).
    Left,
    Right,
    Up,
    Down,
    Space,
    // The host's own.
    Pause,         // pause or resume (toggles)
    Mute,          // sound off or on (toggles)
    ZoomOut,       // the window a whole scale smaller
    ZoomIn,        // and larger
    FullScreen,    // full screen or back to the window (toggles)
    PlayAgain,     // on the game-over screen: a new run from the title (so does a fresh Space)
    FastForward,   // while a replay is watched: four times the pace (held)
    WatchBest,     // on the title screen: a new run watching the kept best game
    StopWatching,  // while a replay is watched: a new run at the title screen
    TodaysGame,    // on the title screen: a new run with today's seed (replay/daily.h)
};
inline constexpr int kCommandCount = int(Command::TodaysGame) + 1;

// The virtual key code (host.h) the game reads for a game key; -1 for the
// host's own commands.
int VirtualKeyOf(Command command);
bool IsGameKey(Command command);
// The command a virtual key code stands for, false when it is none of the game's.
bool CommandOfVirtualKey(int vk, Command& out);

enum class Device : std::uint8_t { Keyboard, Pad, Touch };

struct Binding {
    Device device;
    std::uint8_t code;  // a Key, PadControl or Touch, by device
    std::uint8_t mods;  // keyboard host commands: exactly these of Ctrl and Alt
    Command command;
    // Whether a key held down repeats the command; toggles never do.
    bool repeats;
    const char* name;  // as the README names it
};

// The whole table, in the order the README lists it.
std::span<const Binding> Bindings();

// The binding of a key pressed with `mods` held (kCtrl | kAlt), or null.
// Game keys ignore the modifiers: a player may hold Ctrl and still move.
const Binding* KeyBinding(Key key, std::uint8_t mods);
const Binding* PadBinding(PadControl control);
const Binding* TouchBinding(Touch touch);

// What a host keeps of its inputs: the game keys held (keyboard and touch;
// a host polls its controllers itself) and which host command an event asks
// for. Events come in the host's one thread.
class InputState {
public:
    // A key went down (`repeat`: from key repeat) or up. Returns true with
    // the host command to carry out now: on the first press only, or on every
    // repeat for a command that repeats. A press of a key already down counts
    // as a repeat, whatever the host says.
    bool OnKey(Key key, std::uint8_t mods, bool down, bool repeat, Command& hostCommand);
    // A controller's control or a touch went down or up, for hosts that see
    // them as events; the same.
    bool OnPad(PadControl control, bool down, Command& hostCommand);
    bool OnTouch(Touch touch, bool down, Command& hostCommand);

    // Whether any key, control or touch seen here holds the game key `vk`.
    bool Holds(int vk) const;
    // Nothing stays held (the window lost the keyboard, the game paused).
    void ReleaseAll();

private:
    bool keys_[kKeyCount] = {};
    bool pads_[kPadControlCount] = {};
    bool touches_[kTouchCount] = {};
};

// Whether a controller in this state holds the control (the stick from
// kStickThreshold on; axes -32768..32767, y grows downwards).
struct PadState {
    bool dpadLeft = false, dpadRight = false, dpadUp = false, dpadDown = false;
    bool a = false, start = false, back = false;
    int leftX = 0, leftY = 0;
};
bool PadHoldsControl(const PadState& pad, PadControl control);
// Whether it holds the game key `vk` through any binding of the table.
bool PadHolds(const PadState& pad, int vk);

}  // namespace plat
