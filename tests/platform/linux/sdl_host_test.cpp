// The real host on SDL's offscreen video driver: a window surface in memory,
// real events, no display (so no error box may appear).
#include "platform/linux/sdl_host.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include "runtime/exception.h"
#include "tests/support/host_fixture.h"

namespace plat {
namespace {

using testing_host::GameForm;
using testing_host::PixelWord;

class SdlHostTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Never a real window or a modal box, whatever the developer's session has.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // An offscreen window never has the keyboard focus, and without it
        // SDL ignores controllers.
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    }

    SDL_Window* Window() { return static_cast<SDL_Window*>(host.WindowHandle()); }

    void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    void PushKey(SDL_EventType type, SDL_Keycode key, Uint16 mod = KMOD_NONE, bool repeat = false) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = SDL_GetWindowID(Window());
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.sym = key;
        e.key.keysym.mod = mod;
        Push(e);
    }
    // A key pressed and released, then one idle event so the loop sees it.
    void Press(SDL_Keycode key, Uint16 mod = KMOD_NONE, bool repeat = false) {
        PushKey(SDL_KEYDOWN, key, mod, repeat);
        PushKey(SDL_KEYUP, key, mod);
        RunOnce();
    }
    // The game's form, its window stepped down to 1x (it opens sharp, larger,
    // on the offscreen display), so that the picture is the bitmap's pixels.
    void CreateFormAtOneX() {
        host.CreateForm(GameForm());
        Press(SDLK_MINUS, KMOD_LCTRL);
        ASSERT_EQ(WindowSize(), std::make_pair(300, 403));
    }
    std::pair<int, int> WindowSize() {
        int w = 0, h = 0;
        SDL_GetWindowSize(Window(), &w, &h);
        return {w, h};
    }
    void PushWindowEvent(SDL_WindowEventID id) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(Window());
        e.window.event = std::uint8_t(id);
        Push(e);
    }
    // The window surface's pixel (x, y) as a pixel word without the fourth byte.
    std::uint32_t Shown(int x, int y) {
        SDL_Surface* s = SDL_GetWindowSurface(Window());
        EXPECT_EQ(s->format->format, SDL_PIXELFORMAT_RGB888);
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) +
                                                                 std::ptrdiff_t(y) * s->pitch);
        return row[x] & 0xFFFFFF;
    }
    // Lets the host take every event pushed so far, from inside an idle
    // event: each wait ends at once on the next one.
    void Feed() {
        while (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) host.WaitUntil(host.timeGetTime() + 1000);
    }
    // Runs the loop for exactly one idle event.
    void RunOnce(const IdleHandler& onIdle = {}) {
        host.Run([&] {
            if (onIdle) onIdle();
            host.Close();
        });
    }
    // Waits in the loop until `holds`, however many events and passes that
    // takes (SDL drops a controller's press while no window has the keyboard
    // focus and reports it at a later pass). Gives up after 2,000 waits.
    bool WaitInTheLoopUntil(const std::function<bool()>& holds) {
        RunOnce([&] {
            for (int waits = 0; !holds() && waits < 2000; ++waits) host.WaitUntil(host.timeGetTime() + 50);
        });
        return holds();
    }

    SdlHost host;
};

TEST_F(SdlHostTest, FormHasTheCaptionAndAFixedClientSizeAndShowsOnlyInRun) {
    host.CreateForm(GameForm());
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(host.ClientWidth(), 300);
    EXPECT_EQ(host.ClientHeight(), 403);
    // The offscreen display is 1024 x 768, where 2x does not fit: the window
    // opens at 85 % of its height, the picture drawn sharp.
    int w = 0, h = 0;
    SDL_GetWindowSize(Window(), &w, &h);
    EXPECT_EQ(w, 485);
    EXPECT_EQ(h, 652);
    EXPECT_STREQ(SDL_GetWindowTitle(Window()), "ピコタマ 1.0");
    EXPECT_EQ(SDL_GetWindowFlags(Window()) & SDL_WINDOW_RESIZABLE, 0u);
    EXPECT_NE(SDL_GetWindowFlags(Window()) & SDL_WINDOW_HIDDEN, 0u);
    // The offscreen driver reports no frame.
    EXPECT_EQ(host.FormWidth(), 306);

    RunOnce();
    EXPECT_NE(SDL_GetWindowFlags(Window()) & SDL_WINDOW_SHOWN, 0u);
    EXPECT_THROW(host.CreateForm(GameForm()), Exception);
}

TEST_F(SdlHostTest, PresentPutsTheBitmapOnTheWindowSurfaceAndExposeShowsTheFormColour) {
    CreateFormAtOneX();
    TBitmap frame;
    frame.SetSize(300, 403);
    for (int y = 0; y < 403; ++y)
        for (int x = 0; x < 300; ++x)
            frame.ScanLine(y)[x] = (std::uint32_t(y) << 16 | std::uint32_t(x)) * 2654435761u;
    host.Present(frame);
    for (int y = 0; y < 403; ++y)
        for (int x = 0; x < 300; ++x) ASSERT_EQ(Shown(x, y), frame.ScanLine(y)[x] & 0xFFFFFF) << x << ", " << y;

    // A smaller bitmap replaces only its own rectangle.
    TBitmap corner;
    corner.SetSize(3, 2);  // white
    host.Present(corner);
    EXPECT_EQ(Shown(2, 1), 0xFFFFFFu);
    EXPECT_EQ(Shown(3, 1), frame.ScanLine(1)[3] & 0xFFFFFF);
    EXPECT_EQ(Shown(2, 2), frame.ScanLine(2)[2] & 0xFFFFFF);

    PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
    RunOnce();
    EXPECT_EQ(Shown(0, 0), PixelWord(clBtnFace));
    EXPECT_EQ(Shown(299, 402), PixelWord(clBtnFace));
}

TEST_F(SdlHostTest, AWatchedReplayIsMarkedOnTheWindowAndNeverInTheGamesFrame) {
    replay::Replay r;
    r.frames = 100;
    ASSERT_TRUE(host.Watch(r));
    CreateFormAtOneX();
    ASSERT_TRUE(host.Watching());
    // The watched game has left its title screen, whose frames go unshown.
    host.Progress({.title = false});
    TBitmap frame;
    frame.SetSize(300, 403);
    for (int y = 0; y < 403; ++y)
        for (int x = 0; x < 300; ++x)
            frame.ScanLine(y)[x] = std::uint32_t(y) << 8 | std::uint32_t(x & 0x7F) | 0x400000;
    TBitmap paused;
    PausedPicture(frame, paused);
    // Where the window differs from `picture`: only in the top right corner,
    // the mark's pale letters among it.
    const auto expectMarkOver = [&](const TBitmap& picture) {
        int differ = 0, ink = 0;
        for (int y = 0; y < 403; ++y)
            for (int x = 0; x < 300; ++x) {
                const std::uint32_t shown = Shown(x, y);
                if (shown == (picture.ScanLine(y)[x] & 0xFFFFFF)) continue;
                ++differ;
                ink += shown == 0xE0E0E0u;
                ASSERT_TRUE(x > 200 && y < 30) << x << ", " << y;
            }
        EXPECT_GT(ink, 40);
        EXPECT_GT(differ, ink);
    };
    RunOnce([&] {
        host.Present(frame);
        expectMarkOver(frame);
        // Paused, the pause's picture bears it too.
        PushKey(SDL_KEYDOWN, SDLK_p);
        PushKey(SDL_KEYUP, SDLK_p);
        Feed();
        ASSERT_TRUE(host.Paused());
        expectMarkOver(paused);
        PushKey(SDL_KEYDOWN, SDLK_p);
        PushKey(SDL_KEYUP, SDLK_p);
        Feed();
    });
    for (int y = 0; y < 403; ++y)
        ASSERT_EQ(std::memcmp(host.LastFrame().ScanLine(y), frame.ScanLine(y), 300 * 4), 0) << "row " << y;
}

TEST_F(SdlHostTest, KeyStateFollowsTheKeyEventsTheLoopHasSeen) {
    host.CreateForm(GameForm());
    PushKey(SDL_KEYDOWN, SDLK_LEFT);
    PushKey(SDL_KEYDOWN, SDLK_SPACE);
    PushKey(SDL_KEYDOWN, SDLK_UP);
    PushKey(SDL_KEYUP, SDLK_UP);
    PushKey(SDL_KEYDOWN, SDLK_a);  // not a key the game reads
    EXPECT_EQ(host.GetKeyState(VK_LEFT), 0) << "held before the loop saw it";
    RunOnce([&] {
        EXPECT_EQ(host.GetKeyState(VK_LEFT), std::int16_t(0xFF80));
        EXPECT_LT(host.GetKeyState(VK_SPACE), 0);
        EXPECT_EQ(host.GetKeyState(VK_UP), 0);
        EXPECT_EQ(host.GetKeyState(VK_RIGHT), 0);
        EXPECT_EQ(host.GetKeyState(VK_DOWN), 0);
        EXPECT_EQ(host.GetKeyState('A'), 0);
    });
}

TEST_F(SdlHostTest, ClosingTheWindowOrQuittingEndsRun) {
    for (bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "window close");
        SdlHost local;
        local.CreateForm(GameForm());
        int events = 0;
        local.Run([&] {
            if (++events < 3) return;
            SDL_Event e{};
            if (quit) {
                e.type = SDL_QUIT;
            } else {
                e.type = SDL_WINDOWEVENT;
                e.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(local.WindowHandle()));
                e.window.event = SDL_WINDOWEVENT_CLOSE;
            }
            SDL_PushEvent(&e);
        });
        EXPECT_EQ(events, 3);
    }
}

// The real clock: a wait ends no sooner than asked, whatever the load. How
// much later it ends depends on the machine, so the waits that must end
// early are made long (a minute, or 2^32 - 1 ms for a moment misread as
// ahead): a fault costs the whole of one, the load never half of it.
TEST_F(SdlHostTest, WaitingEndsWhenTheMomentComesOrAMessageArrives) {
    constexpr std::uint32_t kLong = 60'000;
    host.CreateForm(GameForm());
    RunOnce([&] {
        // Nothing arrives: the wait lasts until the counter reads the moment.
        std::uint32_t start = host.timeGetTime();
        host.WaitUntil(start + 30);
        EXPECT_GE(std::int32_t(host.timeGetTime() - (start + 30)), 0);
        // A moment already passed is no wait at all.
        start = host.timeGetTime();
        host.WaitUntil(start - 1);
        host.WaitUntil(start);
        EXPECT_LT(host.timeGetTime() - start, kLong / 2);
        // A message ends the wait, and the loop has seen it.
        PushKey(SDL_KEYDOWN, SDLK_RIGHT);
        start = host.timeGetTime();
        host.WaitUntil(start + kLong);
        EXPECT_LT(host.timeGetTime() - start, kLong / 2);
        EXPECT_LT(host.GetKeyState(VK_RIGHT), 0);
    });
}

TEST_F(SdlHostTest, ErrorsGoToStderrOnlyWithoutADisplayAndTheLoopGoesOn) {
    host.SetTitle("ぴこたま");
    // Before the form exists (a start-up error).
    testing::internal::CaptureStderr();
    host.ShowError("ファイル /x/dat/e0.bmp は開けません");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ぴこたま: ファイル /x/dat/e0.bmp は開けません.\n");
    // An error about a file its text does not name: stderr names it.
    testing::internal::CaptureStderr();
    host.ShowError("'lots' is not a valid integer value", "/x/sav.dat");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ぴこたま: /x/sav.dat: 'lots' is not a valid integer value.\n");

    host.CreateForm(GameForm());
    int events = 0;
    testing::internal::CaptureStderr();
    host.Run([&] {
        ++events;
        if (events == 1) throw Exception("書き込めません (5)");
        if (events == 2) throw std::runtime_error("bad");
        host.Close();
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ぴこたま: 書き込めません (5)\nぴこたま: bad.\n");
    EXPECT_EQ(events, 3);
}

TEST_F(SdlHostTest, WithoutADisplayCreateFormFailsAtOnceUnlessTheHeadlessDriverWasAskedFor) {
    struct SavedEnv {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<SavedEnv> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* v = std::getenv(name);
        saved.push_back({name, v ? v : "", v != nullptr});
    }
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    struct Case {
        const char* driver;  // SDL_VIDEODRIVER, or null for unset
        bool opens;
    };
    for (const Case c : {Case{nullptr, false},
                         {"", false},
                         {"offscreen", true},
                         {"OFFSCREEN", true},
                         {"nonesuch,offscreen", true}}) {
        SCOPED_TRACE(c.driver ? c.driver : "(unset)");
        if (c.driver)
            setenv("SDL_VIDEODRIVER", c.driver, 1);
        else
            unsetenv("SDL_VIDEODRIVER");
        SdlHost local;
        if (c.opens) {
            EXPECT_NO_THROW(local.CreateForm(GameForm()));
            continue;
        }
        try {
            local.CreateForm(GameForm());
            ADD_FAILURE() << "a window nobody can see was opened";
        } catch (const Exception& e) {
            EXPECT_THAT(e.what(), testing::HasSubstr("Cannot open the display: no X11 or Wayland display"));
        }
        EXPECT_EQ(local.WindowHandle(), nullptr);
    }
    for (const SavedEnv& e : saved) {
        if (e.set)
            setenv(e.name, e.value.c_str(), 1);
        else
            unsetenv(e.name);
    }
}

TEST_F(SdlHostTest, ZoomKeysStepTheScaleBetweenOneAndTheLargestThatFits) {
    // The offscreen display is 1024 x 768: a 100 x 100 client opens at
    // floor(0.85 * 768 / 100) = 6 and can grow to 7.
    FormDesc desc = GameForm();
    desc.clientWidth = desc.clientHeight = 100;
    host.CreateForm(desc);
    EXPECT_EQ(WindowSize(), std::make_pair(600, 600));

    struct Step {
        SDL_Keycode key;
        Uint16 mod;
        int expected;
        const char* what;
    };
    for (const Step s : {Step{SDLK_MINUS, KMOD_LCTRL, 500, "Ctrl+Minus"},
                         {SDLK_KP_PLUS, KMOD_RCTRL, 600, "Ctrl+keypad Plus"},
                         {SDLK_EQUALS, KMOD_LCTRL, 700, "Ctrl+="},
                         {SDLK_PLUS, KMOD_LCTRL | KMOD_LSHIFT, 700, "Ctrl+Plus at the largest"},
                         {SDLK_MINUS, KMOD_NONE, 700, "Minus alone"},
                         {SDLK_MINUS, KMOD_LCTRL | KMOD_LALT, 700, "Ctrl+Alt+Minus"},
                         {SDLK_KP_MINUS, KMOD_LCTRL, 600, "Ctrl+keypad Minus"}}) {
        SCOPED_TRACE(s.what);
        Press(s.key, s.mod);
        EXPECT_EQ(WindowSize(), std::make_pair(s.expected, s.expected));
    }
    for (int i = 0; i < 8; ++i) Press(SDLK_MINUS, KMOD_LCTRL);
    EXPECT_EQ(WindowSize(), std::make_pair(100, 100)) << "never below scale 1";
    // The game's own measures stay as they were.
    EXPECT_EQ(host.ClientWidth(), 100);
    EXPECT_EQ(host.ClientHeight(), 100);
    EXPECT_EQ(host.FormWidth(), 106);
    EXPECT_EQ(host.GetKeyState(VK_SPACE), 0);
}

TEST_F(SdlHostTest, WhereTwiceDoesNotFitTheWindowOpensSharpAndZoomStepsThroughOneX) {
    host.CreateForm(GameForm());
    TBitmap frame;
    frame.SetSize(300, 403);
    for (int y = 0; y < 403; ++y)
        for (int x = 0; x < 300; ++x) frame.ScanLine(y)[x] = std::uint32_t(y) << 8 | std::uint32_t(x);
    // 485 x 652: the picture fills the window, each game pixel a block of
    // 1.62 screen pixels; in a block's middle the game pixel itself.
    EXPECT_EQ(WindowSize(), std::make_pair(485, 652));
    host.Present(frame);
    for (const auto& [x, y] : {std::pair{0, 0}, {150, 201}, {299, 402}, {17, 390}})
        EXPECT_EQ(Shown(int((x + 0.5) * 485 / 300), int((y + 0.5) * 652 / 403)), frame.ScanLine(y)[x])
            << x << ", " << y;
    for (const auto& [key, mods, size] : {std::tuple{SDLK_MINUS, KMOD_LCTRL, std::pair{300, 403}},
                                          {SDLK_MINUS, KMOD_LCTRL, std::pair{300, 403}},
                                          {SDLK_EQUALS, KMOD_LCTRL, std::pair{485, 652}},
                                          {SDLK_PLUS, KMOD_LCTRL, std::pair{485, 652}}}) {
        Press(key, mods);
        EXPECT_EQ(WindowSize(), size) << SDL_GetKeyName(key);
    }
}

TEST_F(SdlHostTest, F11AndAltEnterToggleFullScreenAndLeavingRestoresTheWindow) {
    FormDesc desc = GameForm();
    desc.clientWidth = desc.clientHeight = 100;
    host.CreateForm(desc);
    auto fullscreen = [&] { return (SDL_GetWindowFlags(Window()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; };
    Press(SDLK_F11);
    EXPECT_TRUE(fullscreen());
    Press(SDLK_F11, KMOD_NONE, /*repeat=*/true);
    EXPECT_TRUE(fullscreen()) << "a held F11 does not flicker";
    Press(SDLK_MINUS, KMOD_LCTRL);
    Press(SDLK_RETURN, KMOD_LALT);
    EXPECT_FALSE(fullscreen());
    EXPECT_EQ(WindowSize(), std::make_pair(600, 600)) << "zoom keys wait while the screen is full";
    Press(SDLK_KP_ENTER, KMOD_RALT);
    EXPECT_TRUE(fullscreen());
    Press(SDLK_RETURN);
    EXPECT_TRUE(fullscreen()) << "Enter alone is not a view key";
    Press(SDLK_F11);
    EXPECT_FALSE(fullscreen());
    EXPECT_EQ(WindowSize(), std::make_pair(600, 600));
}

TEST_F(SdlHostTest, ScaledPictureIsCentredWithBlackAroundAndExposeRepaintsBoth) {
    FormDesc desc = GameForm();
    desc.clientWidth = desc.clientHeight = 100;
    host.CreateForm(desc);
    TBitmap frame;
    frame.SetSize(100, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) frame.ScanLine(y)[x] = std::uint32_t(y) << 8 | std::uint32_t(x);
    host.Present(frame);
    for (const auto& [x, y] : {std::pair{0, 0}, {5, 5}, {6, 0}, {599, 599}, {317, 242}})
        EXPECT_EQ(Shown(x, y), frame.ScanLine(y / 6)[x / 6]) << x << ", " << y;

    // What a window manager does for full screen: a larger window. At
    // 1000 x 700 the picture is 7 times larger, 150 pixels in from each side.
    SDL_SetWindowSize(Window(), 1000, 700);
    RunOnce();
    host.Present(frame);
    EXPECT_EQ(Shown(149, 0), 0u);
    EXPECT_EQ(Shown(150, 0), frame.ScanLine(0)[0]);
    EXPECT_EQ(Shown(849, 699), frame.ScanLine(99)[99]);
    EXPECT_EQ(Shown(850, 699), 0u);
    EXPECT_EQ(Shown(500, 350), frame.ScanLine(50)[50]);

    PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
    RunOnce();
    EXPECT_EQ(Shown(0, 0), 0u);
    EXPECT_EQ(Shown(150, 0), PixelWord(clBtnFace));
    EXPECT_EQ(Shown(999, 699), 0u);
    host.Present(frame);
    EXPECT_EQ(Shown(150, 0), frame.ScanLine(0)[0]);
}

TEST_F(SdlHostTest, EveryKeyboardBindingOfTheInputMapActsOnTheWindow) {
    FormDesc desc = GameForm();
    desc.clientWidth = desc.clientHeight = 100;  // opens at 6, may grow to 7
    host.CreateForm(desc);
    auto fullscreen = [&] { return (SDL_GetWindowFlags(Window()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; };
    RunOnce([&] {
        for (const Binding& b : Bindings()) {
            if (b.device != Device::Keyboard) continue;
            SCOPED_TRACE(b.name);
            const auto key = SDL_Keycode(SdlKeycodeOf(Key(b.code)));
            ASSERT_NE(key, SDLK_UNKNOWN);
            ASSERT_EQ(KeyOfSdl(key), Key(b.code));
            const Uint16 mod = (b.mods & kCtrl ? KMOD_LCTRL : 0) | (b.mods & kAlt ? KMOD_RALT : 0);
            const bool paused = host.Paused(), muted = host.Muted(), full = fullscreen();
            const auto size = WindowSize();
            PushKey(SDL_KEYDOWN, key, mod);
            Feed();
            switch (b.command) {
                case Command::Pause: EXPECT_NE(host.Paused(), paused); break;
                case Command::Mute: EXPECT_NE(host.Muted(), muted); break;
                case Command::FullScreen: EXPECT_NE(fullscreen(), full); break;
                case Command::ZoomOut: EXPECT_LT(WindowSize().first, size.first); break;
                case Command::ZoomIn: EXPECT_GT(WindowSize().first, size.first); break;
                case Command::PlayAgain: EXPECT_FALSE(host.TakeNewRun()); break;  // not on the game-over screen
                case Command::TodaysGame:
                    EXPECT_FALSE(host.TakeNewRun());
                    break;  // not on the title screen
                // No replay is watched, and none is kept to watch.
                case Command::FastForward:
                case Command::StopWatching:
                case Command::WatchBest: EXPECT_FALSE(host.Watching()); break;
                default: EXPECT_LT(host.GetKeyState(VirtualKeyOf(b.command)), 0); break;
            }
            PushKey(SDL_KEYUP, key, mod);
            Feed();
            if (IsGameKey(b.command)) {
                EXPECT_EQ(host.GetKeyState(VirtualKeyOf(b.command)), 0);
            }
            // Back as it was, for the next binding.
            SDL_Keycode undo = SDLK_UNKNOWN;
            Uint16 undoMod = mod;
            if (b.command == Command::Pause || b.command == Command::Mute || b.command == Command::FullScreen)
                undo = key;
            else if (b.command == Command::ZoomOut)
                undo = SDLK_EQUALS, undoMod = KMOD_LCTRL;
            else if (b.command == Command::ZoomIn)
                undo = SDLK_MINUS, undoMod = KMOD_LCTRL;
            if (undo != SDLK_UNKNOWN) {
                PushKey(SDL_KEYDOWN, undo, undoMod);
                PushKey(SDL_KEYUP, undo, undoMod);
                Feed();
            }
            EXPECT_EQ(host.Paused(), paused);
            EXPECT_EQ(host.Muted(), muted);
            EXPECT_EQ(fullscreen(), full);
        }
        // Keys the table does not name.
        for (SDL_Keycode other : {SDLK_a, SDLK_TAB, SDLK_F1}) EXPECT_EQ(KeyOfSdl(other), Key::None);
    });
}

TEST_F(SdlHostTest, AwayOrPausedTheGameStandsStillDimmedWithItsKeysLetGo) {
    CreateFormAtOneX();
    TBitmap frame;
    frame.SetSize(300, 403);
    for (int y = 0; y < 403; ++y)
        for (int x = 0; x < 300; ++x) frame.ScanLine(y)[x] = std::uint32_t(y) << 8 | std::uint32_t(x) | 0x800000;
    TBitmap paused;
    PausedPicture(frame, paused);
    RunOnce([&] {
        host.Present(frame);
        struct Case {
            SDL_WindowEventID away, back;
            const char* what;
        };
        for (const Case c : {Case{SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED, "focus"},
                             {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED, "minimised"}}) {
            SCOPED_TRACE(c.what);
            PushKey(SDL_KEYDOWN, SDLK_LEFT);
            PushWindowEvent(c.away);
            Feed();
            EXPECT_TRUE(host.Paused());
            EXPECT_EQ(host.GetKeyState(VK_LEFT), 0) << "a key let go while away would stay held";
            EXPECT_EQ(Shown(0, 0), paused.ScanLine(0)[0] & 0xFFFFFF);
            EXPECT_EQ(Shown(150, 201), paused.ScanLine(201)[150] & 0xFFFFFF);
            EXPECT_NE(Shown(10, 10), frame.ScanLine(10)[10] & 0xFFFFFF);
            PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
            Feed();
            EXPECT_EQ(Shown(10, 10), paused.ScanLine(10)[10] & 0xFFFFFF) << "an uncovered window shows the pause";
            PushWindowEvent(c.back);
            Feed();
            EXPECT_FALSE(host.Paused());
            EXPECT_EQ(Shown(10, 10), frame.ScanLine(10)[10] & 0xFFFFFF);
        }
        // Paused by the player and away: back, it stays paused until P.
        PushKey(SDL_KEYDOWN, SDLK_p);
        PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
        PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
        PushKey(SDL_KEYUP, SDLK_p);
        Feed();
        EXPECT_TRUE(host.Paused());
        PushKey(SDL_KEYDOWN, SDLK_p);
        PushKey(SDL_KEYUP, SDLK_p);
        Feed();
        EXPECT_FALSE(host.Paused());
    });
}

Uint32 PushFocusGained(Uint32, void* window) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(window));
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    SDL_PushEvent(&e);
    return 0;
}

TEST_F(SdlHostTest, APausedLoopRunsNoIdleEventUntilThePlayerIsBack) {
    host.CreateForm(GameForm());
    int events = 0;
    host.Run([&] {
        if (++events == 1) {
            // The loop sleeps in its event wait until the timer's event
            // comes, whenever that is.
            PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
            ASSERT_NE(SDL_AddTimer(50, &PushFocusGained, Window()), 0) << SDL_GetError();
            return;
        }
        EXPECT_FALSE(host.Paused()) << "an idle event ran while paused";
        host.Close();
    });
    EXPECT_EQ(events, 2);
}

TEST_F(SdlHostTest, VirtualGamepadActsAsArrowsAndSpaceAndMayComeAndGo) {
    host.CreateForm(GameForm());
    RunOnce();
    auto attach = [] {
        return SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                         SDL_CONTROLLER_BUTTON_MAX, 0);
    };
    const int index = attach();
    ASSERT_GE(index, 0) << SDL_GetError();
    ASSERT_TRUE(SDL_IsGameController(index));
    SDL_Joystick* joy = SDL_JoystickOpen(index);
    ASSERT_NE(joy, nullptr) << SDL_GetError();
    RunOnce();  // the loop sees it arrive

    auto held = [&] {
        std::string out;
        for (const auto& [vk, name] :
             {std::pair{VK_LEFT, "L"}, {VK_RIGHT, "R"}, {VK_UP, "U"}, {VK_DOWN, "D"}, {VK_SPACE, "S"}})
            if (host.GetKeyState(vk) < 0) out += name;
        return out;
    };
    struct Case {
        const char* what;
        int button;  // or -1
        int axis;    // or -1
        Sint16 value;
        const char* keys;
    };
    for (const Case c : {Case{"D-pad left", SDL_CONTROLLER_BUTTON_DPAD_LEFT, -1, 0, "L"},
                         {"D-pad right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, -1, 0, "R"},
                         {"D-pad up", SDL_CONTROLLER_BUTTON_DPAD_UP, -1, 0, "U"},
                         {"D-pad down", SDL_CONTROLLER_BUTTON_DPAD_DOWN, -1, 0, "D"},
                         {"A", SDL_CONTROLLER_BUTTON_A, -1, 0, "S"},
                         {"Start", SDL_CONTROLLER_BUTTON_START, -1, 0, "S"},
                         {"B", SDL_CONTROLLER_BUTTON_B, -1, 0, ""},
                         {"stick left", -1, SDL_CONTROLLER_AXIS_LEFTX, -30000, "L"},
                         {"stick right", -1, SDL_CONTROLLER_AXIS_LEFTX, 30000, "R"},
                         {"stick up", -1, SDL_CONTROLLER_AXIS_LEFTY, -30000, "U"},
                         {"stick down", -1, SDL_CONTROLLER_AXIS_LEFTY, 30000, "D"},
                         {"stick barely pushed", -1, SDL_CONTROLLER_AXIS_LEFTX, 8000, ""},
                         {"right stick", -1, SDL_CONTROLLER_AXIS_RIGHTX, -30000, ""}}) {
        SCOPED_TRACE(c.what);
        if (c.button >= 0) SDL_JoystickSetVirtualButton(joy, c.button, SDL_PRESSED);
        if (c.axis >= 0) SDL_JoystickSetVirtualAxis(joy, c.axis, c.value);
        RunOnce();
        EXPECT_EQ(held(), c.keys);
        if (c.button >= 0) SDL_JoystickSetVirtualButton(joy, c.button, SDL_RELEASED);
        if (c.axis >= 0) SDL_JoystickSetVirtualAxis(joy, c.axis, 0);
        RunOnce();
        EXPECT_EQ(held(), "");
    }

    // Back is the pause: one press pauses, the next goes on, all within one
    // frame's waits (a paused loop runs no frame to look from). Each step is
    // waited for as a state, however many events and waits it takes: the
    // press until the host has acted on it, the release until SDL has queued
    // it for the host (a press set before that would be no change to SDL).
    // Only a step never seen in 2,000 waits gives up.
    int backReleases = 0;
    const SDL_EventFilter countReleases = [](void* count, SDL_Event* e) {
        if (e->type == SDL_CONTROLLERBUTTONUP && e->cbutton.button == SDL_CONTROLLER_BUTTON_BACK)
            ++*static_cast<int*>(count);
        return 1;
    };
    SDL_AddEventWatch(countReleases, &backReleases);
    RunOnce([&] {
        int waits = 0;
        const auto until = [&](const std::function<bool()>& holds) {
            while (!holds() && ++waits < 2000) host.WaitUntil(host.timeGetTime() + 50);
            return holds();
        };
        for (bool expected : {true, false}) {
            SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_BACK, SDL_PRESSED);
            EXPECT_TRUE(until([&] { return host.Paused() == expected; })) << "paused: " << expected;
            const int released = backReleases;
            SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_BACK, SDL_RELEASED);
            EXPECT_TRUE(until([&] { return backReleases > released; }));
        }
        if (host.Paused()) host.Close();  // never leave the loop waiting for a resume
    });
    SDL_DelEventWatch(countReleases, &backReleases);

    // Pulled out while A is held: nothing stays held.
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
    EXPECT_TRUE(WaitInTheLoopUntil([&] { return held() == "S"; }));
    SDL_JoystickClose(joy);
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
    EXPECT_TRUE(WaitInTheLoopUntil([&] { return held().empty(); }));

    // Plugged in again while the game runs.
    const int again = attach();
    ASSERT_GE(again, 0) << SDL_GetError();
    joy = SDL_JoystickOpen(again);
    RunOnce();
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_START, SDL_PRESSED);
    EXPECT_TRUE(WaitInTheLoopUntil([&] { return held() == "S"; }));
    SDL_JoystickClose(joy);
    SDL_JoystickDetachVirtual(again);
}

TEST_F(SdlHostTest, ClockSeedIsTheTimeOfDayAndExeDirIsTheBinarysFolder) {
    EXPECT_LT(host.ClockSeed(), 24u * 60 * 60 * 1000);
    const std::string dir = host.ExeDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_NE(dir.back(), '/');
    EXPECT_EQ(std::filesystem::canonical(dir), std::filesystem::canonical("/proc/self/exe").parent_path());
    EXPECT_EQ(host.ScoreStore().Name(), dir + "/sav.dat");
}

TEST_F(SdlHostTest, IconWithTransparentBlackIsAccepted) {
    TBitmap icon;
    icon.SetSize(16, 16);
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x) icon.ScanLine(y)[x] = 0;
    FormDesc desc = GameForm();
    desc.icon = &icon;
    host.CreateForm(desc);
    TBitmap empty;
    host.SetIcon(empty);
    RunOnce();
    EXPECT_NE(Window(), nullptr);
}

}  // namespace
}  // namespace plat
