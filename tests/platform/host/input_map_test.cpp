// The input map: the table itself (every input named once, every command
// reachable), what a host's input state makes of key, controller and touch
// events, and the README's Keys section and the man page's KEYS against the
// table.
#include "platform/host/input_map.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "platform/host/host.h"

namespace plat {
namespace {

// The same key may appear more than once as long as its modifiers differ, as Enter does alone and
// with Alt; only an exact repeat of device, code and modifiers fails.
TEST(InputMap, EveryInputIsBoundOnceAndEveryCommandFromTheKeyboard) {
    std::set<std::pair<int, int>> seen;  // device, code (and mods)
    std::set<std::string> names;
    bool keyboardReaches[kCommandCount] = {};
    for (const Binding& b : Bindings()) {
        // The shift keeps the modifiers in the low eight bits, so code 5 with mods 2 becomes 5 *
        // 256 + 2 = 1282 and can't be mistaken for another code. A false second from insert means
        // the pair was already there.
        EXPECT_TRUE(seen.insert({int(b.device), b.code << 8 | b.mods}).second) << b.name << " is bound twice";
        EXPECT_TRUE(names.insert(b.name).second) << b.name;
        if (b.device == Device::Keyboard) keyboardReaches[int(b.command)] = true;
        // A game key is listed once, without modifiers, because the lookup must find it whatever
        // modifiers are held; the modifiers test below checks that with Ctrl+Alt+Left.
        if (IsGameKey(b.command)) {
            EXPECT_EQ(b.mods, kNoMods) << b.name << ": game keys ignore the modifiers";
            EXPECT_FALSE(b.repeats) << b.name;
        }
        if (b.command == Command::Pause || b.command == Command::Mute || b.command == Command::FullScreen) {
            EXPECT_FALSE(b.repeats) << b.name << ": a toggle never repeats";
        }
    }
    // Commands count from 0, while the three input loops below start at 1: value 0 of those enums
    // needs no binding.
    for (int c = 0; c < kCommandCount; ++c) EXPECT_TRUE(keyboardReaches[c]) << "command " << c;
    for (int k = 1; k < kKeyCount; ++k) {
        bool bound = false;
        // One hit is enough: Minus has no plain binding and passes through Ctrl alone. A key bound
        // only to Ctrl and Alt together would fail here, since that pair isn't tried.
        for (std::uint8_t mods : {kNoMods, kCtrl, kAlt}) bound = bound || KeyBinding(Key(k), mods);
        EXPECT_TRUE(bound) << "key " << k << " is named but bound to nothing";
    }
    for (int p = 1; p < kPadControlCount; ++p) EXPECT_NE(PadBinding(PadControl(p)), nullptr) << "control " << p;
    for (int t = 1; t < kTouchCount; ++t) EXPECT_NE(TouchBinding(Touch(t)), nullptr) << "touch " << t;
}

TEST(InputMap, GameKeysAreTheVirtualKeysTheGameReads) {
    const std::pair<Command, int> keys[] = {{Command::Left, VK_LEFT},
                                            {Command::Right, VK_RIGHT},
                                            {Command::Up, VK_UP},
                                            {Command::Down, VK_DOWN},
                                            {Command::Space, VK_SPACE}};
    for (const auto& [command, vk] : keys) {
        EXPECT_EQ(VirtualKeyOf(command), vk);
        Command back;
        // The assertion ends the test when the lookup fails, so back, which starts uninitialised,
        // is read only after it was set.
        ASSERT_TRUE(CommandOfVirtualKey(vk, back));
        EXPECT_EQ(back, command);
    }
    // Host commands have no virtual key and answer -1. The lookup of -1 below must fail too, or
    // that answer would turn back into a command.
    for (Command host : {Command::Pause, Command::Mute, Command::ZoomIn, Command::ZoomOut, Command::FullScreen})
        EXPECT_EQ(VirtualKeyOf(host), -1);
    Command none;
    EXPECT_FALSE(CommandOfVirtualKey('A', none));
    EXPECT_FALSE(CommandOfVirtualKey(-1, none));
}

TEST(InputMap, ModifiersSelectHostCommandsExactlyAndNeverStopAGameKey) {
    struct Case {
        Key key;
        std::uint8_t mods;
        bool bound;
        Command command;
    };
    // Modifiers of host commands match exactly: Enter alone plays again, Alt+Enter switches to
    // full screen, Ctrl+Alt+Enter is nothing. The first row names Case to give the braced list its
    // type. The empty command in unbound rows is a filler that is never compared.
    for (const Case c : {Case{Key::Left, kCtrl | kAlt, true, Command::Left},
                         {Key::Space, kCtrl, true, Command::Space},
                         {Key::Minus, kCtrl, true, Command::ZoomOut},
                         {Key::Minus, kNoMods, false, {}},
                         {Key::Minus, kCtrl | kAlt, false, {}},
                         {Key::Equals, kCtrl, true, Command::ZoomIn},
                         {Key::Enter, kAlt, true, Command::FullScreen},
                         {Key::Enter, kNoMods, true, Command::PlayAgain},
                         {Key::Enter, kCtrl | kAlt, false, {}},
                         {Key::F11, kNoMods, true, Command::FullScreen},
                         {Key::P, kNoMods, true, Command::Pause},
                         {Key::P, kCtrl, false, {}},  // another program's shortcut, not ours
                         {Key::M, kNoMods, true, Command::Mute},
                         {Key::None, kNoMods, false, {}}}) {
        const Binding* b = KeyBinding(c.key, c.mods);
        ASSERT_EQ(b != nullptr, c.bound) << int(c.key) << " mods " << int(c.mods);
        if (b) {
            EXPECT_EQ(b->command, c.command) << b->name;
        }
    }
}

TEST(InputState, KeysHoldGameKeysUntilReleasedOrLetGo) {
    InputState input;
    Command command;
    // False means there is no command for the host to carry out. A game key only changes the held
    // state, which is read through Holds.
    EXPECT_FALSE(input.OnKey(Key::Left, kNoMods, true, false, command));
    EXPECT_TRUE(input.Holds(VK_LEFT));
    EXPECT_FALSE(input.Holds(VK_RIGHT));
    // Released with Ctrl now held: still released.
    input.OnKey(Key::Left, kCtrl, false, false, command);
    EXPECT_FALSE(input.Holds(VK_LEFT));

    // One game key from each kind of input, so that ReleaseAll has to clear keyboard, touch and
    // controller alike, with no release event for any of them.
    input.OnKey(Key::Space, kNoMods, true, false, command);
    input.OnTouch(Touch::DragUp, true, command);
    input.OnPad(PadControl::StickDown, true, command);
    EXPECT_TRUE(input.Holds(VK_SPACE));
    EXPECT_TRUE(input.Holds(VK_UP));
    EXPECT_TRUE(input.Holds(VK_DOWN));
    EXPECT_FALSE(input.Holds('P'));
    input.ReleaseAll();
    for (int vk : {VK_SPACE, VK_UP, VK_DOWN}) EXPECT_FALSE(input.Holds(vk)) << vk;
}

TEST(InputState, KeyRepeatNeverTogglesTwiceButZoomSteps) {
    InputState input;
    // Counts how many of the five events yield a command. P gives 1 + 0 + 0 + 0 and 0 for the
    // release; Ctrl+Minus gives 1 for each of the four downs, so 4. The state is shared between
    // calls, so the release at the end is what lets the next call start with a new press.
    auto downs = [&](Key key, std::uint8_t mods, bool hostRepeat) {
        // A press and three more downs before the release, as key repeat sends them.
        int carried = 0;
        Command command;
        for (int i = 0; i < 4; ++i) carried += input.OnKey(key, mods, true, hostRepeat && i > 0, command);
        carried += input.OnKey(key, mods, false, false, command);
        return carried;
    };
    // With unmarked repeats the input state must itself notice that the key is already down; the
    // totals have to be the same either way.
    for (bool hostSaysRepeat : {true, false}) {
        SCOPED_TRACE(hostSaysRepeat ? "marked repeats" : "unmarked repeats");
        EXPECT_EQ(downs(Key::P, kNoMods, hostSaysRepeat), 1);
        EXPECT_EQ(downs(Key::M, kNoMods, hostSaysRepeat), 1);
        EXPECT_EQ(downs(Key::F11, kNoMods, hostSaysRepeat), 1);
        EXPECT_EQ(downs(Key::Minus, kCtrl, hostSaysRepeat), 4);
    }
    // Pressed again after the release: a new press.
    EXPECT_EQ(downs(Key::P, kNoMods, false), 1);
    // A touch button held and pressed again without a release does nothing more.
    Command command;
    EXPECT_TRUE(input.OnTouch(Touch::PauseButton, true, command));
    EXPECT_EQ(command, Command::Pause);
    EXPECT_FALSE(input.OnTouch(Touch::PauseButton, true, command));
    EXPECT_FALSE(input.OnTouch(Touch::PauseButton, false, command));
    EXPECT_TRUE(input.OnPad(PadControl::Back, true, command));
    EXPECT_EQ(command, Command::Pause);
    // Names outside the table are nothing.
    EXPECT_FALSE(input.OnKey(Key(200), kNoMods, true, false, command));
    EXPECT_FALSE(input.OnPad(PadControl(200), true, command));
    EXPECT_FALSE(input.OnTouch(Touch(200), true, command));
}

TEST(InputMap, ControllerStickCountsFromHalfWayDPadAndButtonsAtOnce) {
    struct Case {
        PadState pad;
        int vk;
        bool held;
    };
    auto stick = [](int x, int y) {
        PadState p;
        p.leftX = x;
        p.leftY = y;
        return p;
    };
    PadState up, a, start, right, back;
    // Each pad gets exactly one button set, so a row in the table tests that button alone.
    up.dpadUp = a.a = start.start = right.dpadRight = back.back = true;
    // Half way is 16384 of 32768 and counts as held, 16383 does not. Positive y is down. The axes
    // are judged separately, so a stick in the corner still holds Left. The letter 'A' is a
    // virtual key code, not the controller's A button.
    for (const Case c : {Case{stick(-16384, 0), VK_LEFT, true},
                         {stick(-16383, 0), VK_LEFT, false},
                         {stick(16384, 0), VK_RIGHT, true},
                         {stick(16383, 0), VK_RIGHT, false},
                         {stick(0, -32768), VK_UP, true},
                         {stick(0, 32767), VK_DOWN, true},
                         {stick(0, 32767), VK_UP, false},
                         {stick(-32768, 32767), VK_LEFT, true},
                         {up, VK_UP, true},
                         {up, VK_DOWN, false},
                         {right, VK_RIGHT, true},
                         {a, VK_SPACE, true},
                         {start, VK_SPACE, true},
                         {a, 'A', false},
                         {stick(0, 0), VK_SPACE, false},
                         {back, VK_SPACE, false}}) {
        EXPECT_EQ(PadHolds(c.pad, c.vk), c.held) << c.pad.leftX << "," << c.pad.leftY << " vk " << c.vk;
    }
    EXPECT_TRUE(PadHoldsControl(back, PadControl::Back));
}

// A section of a document in the source tree: the lines after the heading
// `heading` up to the next line that starts with `headingMark`.
std::string Section(const char* file, const std::string& headingMark, const std::string& heading) {
    std::ifstream in(std::string(PIKOTAMA_SOURCE_DIR) + "/" + file);
    std::string line, section;
    bool inside = false;
    while (std::getline(in, line)) {
        // Looking back from position 0 makes rfind a test for how the line starts. A "### " line
        // doesn't start with "## ", so subsections stay inside. The heading must match the whole
        // line. A file that can't be opened gives an empty section, which the callers assert
        // against.
        if (line.rfind(headingMark, 0) == 0)
            inside = line == heading;
        else if (inside)
            section += line + "\n";
    }
    return section;
}

TEST(InputMap, TheReadmeKeysSectionNamesEveryBinding) {
    const std::string section = Section("README.md", "## ", "## Keys");
    ASSERT_FALSE(section.empty()) << "README.md has no \"## Keys\" section";
    // The backticks on both sides keep a short name from being found inside a longer one. This
    // checks one way only: a name in the README that the table lacks goes unnoticed.
    for (const Binding& b : Bindings())
        EXPECT_NE(section.find(std::string("`") + b.name + "`"), std::string::npos)
            << "README.md's Keys section does not name `" << b.name << "`";
}

// The man page's KEYS section names its inputs in bold (\fBname\fR): exactly
// the table's, so that a binding added, renamed or removed shows here.
TEST(InputMap, TheManPageKeysAreExactlyTheBindings) {
    const std::string section = Section("packaging/pikotama.6", ".SH ", ".SH KEYS");
    ASSERT_FALSE(section.empty()) << "pikotama.6 has no KEYS section";
    std::set<std::string> listed, bound;
    // The shortest match keeps neighbours apart: \fBP\fR, \fBM\fR gives P and M, not one long
    // name. Everything bold in the section counts as an input, so bold used for emphasis fails the
    // comparison below.
    const std::regex bold(R"(\\fB(.*?)\\fR)");
    for (auto it = std::sregex_iterator(section.begin(), section.end(), bold); it != std::sregex_iterator(); ++it)
        EXPECT_TRUE(listed.insert((*it)[1]).second) << (*it)[1] << " is listed twice";
    for (const Binding& b : Bindings()) bound.insert(b.name);
    EXPECT_EQ(listed, bound);
}

}  // namespace
}  // namespace plat
