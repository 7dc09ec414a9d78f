#include "platform/linux/sdl_host.h"

#include <SDL.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <utility>
#include <vector>

#include "platform/linux/audio_sdl.h"
#include "runtime/exception.h"

namespace plat {

namespace {

// The keyboard's keys as the input map names them.
constexpr std::pair<Key, SDL_Keycode> kSdlKeys[] = {
    {Key::Left, SDLK_LEFT},
    {Key::Right, SDLK_RIGHT},
    {Key::Up, SDLK_UP},
    {Key::Down, SDLK_DOWN},
    {Key::Space, SDLK_SPACE},
    {Key::P, SDLK_p},
    {Key::M, SDLK_m},
    {Key::Minus, SDLK_MINUS},
    {Key::KeypadMinus, SDLK_KP_MINUS},
    {Key::Plus, SDLK_PLUS},
    {Key::KeypadPlus, SDLK_KP_PLUS},
    {Key::Equals, SDLK_EQUALS},
    {Key::F11, SDLK_F11},
    {Key::Enter, SDLK_RETURN},
    {Key::KeypadEnter, SDLK_KP_ENTER},
    {Key::F, SDLK_f},
    {Key::R, SDLK_r},
    {Key::Escape, SDLK_ESCAPE},
    {Key::D, SDLK_d},
};

std::uint8_t ModsOf(Uint16 mod) {
    return std::uint8_t((mod & KMOD_CTRL ? kCtrl : 0) | (mod & KMOD_ALT ? kAlt : 0));
}

bool IsHeadlessDriver(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// Whether SDL_VIDEODRIVER (a name or a comma-separated list) names the driver.
bool DriverAskedFor(const char* driver) {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (!asked || !driver) return false;
    const std::size_t n = std::strlen(driver);
    for (const char* p = asked; *p;) {
        const char* end = std::strchr(p, ',');
        const std::size_t len = end ? std::size_t(end - p) : std::strlen(p);
        if (len == n && SDL_strncasecmp(p, driver, n) == 0) return true;
        if (!end) break;
        p = end + 1;
    }
    return false;
}

bool EnvSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Whether a message box can be seen by anyone. A box on a display nobody
// watches (the offscreen and dummy drivers) would block the loop forever.
bool HasDisplay() {
    if (const char* driver = SDL_GetCurrentVideoDriver()) return !IsHeadlessDriver(driver);
    // No window yet (an error while creating it): judge by what SDL would use.
    if (IsHeadlessDriver(std::getenv("SDL_VIDEODRIVER"))) return false;
    return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY");
}

// Milliseconds of the monotonic clock, the source of timeGetTime.
std::uint64_t MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1000u + std::uint64_t(ts.tv_nsec) / 1'000'000u;
}

std::string FindExeDir() {
    char* base = SDL_GetBasePath();
    if (!base) return ".";
    std::string dir = base;
    SDL_free(base);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

}  // namespace

Key KeyOfSdl(int keycode) { return KeyOfCode<SDL_Keycode>(kSdlKeys, keycode); }

int SdlKeycodeOf(Key key) { return CodeOfKey<SDL_Keycode>(kSdlKeys, key, SDLK_UNKNOWN); }

void SdlHost::WindowDeleter::operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }

SdlHost::SdlHost(std::string settingsPath) : folders_(LocateGame(FindExeDir())), store_(folders_.savePath) {
    UseSettings(std::make_unique<FileStoreInNewFolder>(settingsPath.empty() ? SettingsPathBeside(folders_.savePath)
                                                                            : std::move(settingsPath)));
    KeepReplaysBeside<FileStoreInNewFolder>(folders_.savePath);
}

SdlHost::~SdlHost() {
    pads_.CloseAll();
    window_.reset();
    if (!videoStarted_) return;
    // The events of this host's window (a quit, a close) end with it: SDL's
    // queue outlives the host while another part of SDL is still in use.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // An audio device still open elsewhere keeps its own subsystem; SDL as a
    // whole goes only with the last user.
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
    if (SDL_WasInit(0) == 0) SDL_Quit();
}

void SdlHost::CreateForm(const FormDesc& desc) {
    if (CheckForm(desc, window_ != nullptr)) {
        KeepFrames(desc);
        return;
    }
    if (!videoStarted_) {
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
            throw Exception(Format("Cannot open the display: %s", SDL_GetError()));
        videoStarted_ = true;
        // Without controller support the keyboard still plays.
        SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    // SDL falls back to a display nobody sees; a game that "runs" there would
    // never end. Tests and the replay driver ask for it by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (IsHeadlessDriver(driver) && !DriverAskedFor(driver))
        throw Exception(
            "Cannot open the display: no X11 or Wayland display is reachable (DISPLAY, WAYLAND_DISPLAY)");
    // Where the window system gives windows a memory image, presenting is a
    // row copy into it instead of a trip through software OpenGL. Wayland
    // has none: there SDL keeps its own accelerated path.
    if (!driver || std::strcmp(driver, "wayland") != 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const int scale = SdlView::OpeningScale(desc.clientWidth, desc.clientHeight);
    window_.reset(SDL_CreateWindow(desc.caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   desc.clientWidth * scale, desc.clientHeight * scale,
                                   SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!window_) throw Exception(Format("Cannot create the window: %s", SDL_GetError()));
    view_.Attach(window_.get(), desc.clientWidth, desc.clientHeight, scale);
    // The game reads held keys, never text: no input method may claim Space.
    SDL_StopTextInput();
    clientWidth_ = desc.clientWidth;
    clientHeight_ = desc.clientHeight;
    KeepFrames(desc);
    if (desc.icon) SetIcon(*desc.icon);
}

void SdlHost::SetIcon(const TBitmap& icon) {
    if (!window_ || icon.Width() <= 0 || icon.Height() <= 0) return;
    std::vector<std::uint32_t> argb = IconArgb(icon);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(argb.data(), icon.Width(), icon.Height(), 32,
                                                              icon.Width() * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;                       // an icon is a nicety; the game runs without one
    SDL_SetWindowIcon(window_.get(), surface);  // copies the pixels
    SDL_FreeSurface(surface);
}

int SdlHost::FormWidth() const {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (window_ && SDL_GetWindowBordersSize(window_.get(), &top, &left, &bottom, &right) == 0 && left + right > 0)
        return clientWidth_ + left + right;
    // No window manager (or none that tells): the dialog frame the game was laid out for.
    return clientWidth_ + 2 * kAssumedFrame;
}

void SdlHost::Handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT: Close(); break;
        case SDL_WINDOWEVENT:
            if (!window_ || event.window.windowID != SDL_GetWindowID(window_.get())) break;
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE: Close(); break;
                // Uncovered parts show the form's colour until the next frame
                // brings the picture back; a paused game shows its pause.
                case SDL_WINDOWEVENT_EXPOSED:
                    if (Paused())
                        ShowPaused();
                    else
                        view_.Paint(FormColor());
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    view_.SizeChanged();
                    if (Paused()) ShowPaused();
                    break;
                case SDL_WINDOWEVENT_MINIMIZED: SetAway(kMinimized, true); break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED: SetAway(kMinimized, false); break;
                case SDL_WINDOWEVENT_FOCUS_LOST: SetAway(kUnfocused, true); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: SetAway(kUnfocused, false); break;
                default: break;
            }
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED: pads_.Handle(event); break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            OnPad(PadControlOfSdlButton(event.cbutton.button), event.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            OnKey(KeyOfSdl(event.key.keysym.sym), ModsOf(event.key.keysym.mod), event.type == SDL_KEYDOWN,
                  event.key.repeat != 0);
            break;
        default: break;
    }
}

void SdlHost::Run(const IdleHandler& onIdle) {
    if (!window_) throw Exception("The form has not been created");
    SDL_ShowWindow(window_.get());
    HostShell::Run(onIdle);
}

void SdlHost::PumpMessages() {
    SDL_Event event;
    while (!Closed() && SDL_PollEvent(&event)) Handle(event);
}

bool SdlHost::WaitMessage() {
    SDL_Event event;
    if (SDL_WaitEvent(&event)) Handle(event);
    return true;
}

std::uint32_t SdlHost::Clock() {
    // Truncation is the point: the counter wraps after 2^32 ms.
    return std::uint32_t(MonotonicMs());
}

void SdlHost::WaitForClock(std::uint32_t due) {
    const std::uint64_t now = MonotonicMs();
    const auto aheadMs = std::int32_t(due - std::uint32_t(now));
    if (aheadMs <= 0) return;
    // SDL counts its timeout in whole milliseconds from a moment inside the
    // current one: it waits for messages until a millisecond before, and the
    // rest of the way is slept to the very moment the counter turns, so the
    // frame starts on time rather than up to a millisecond late.
    if (aheadMs > 1) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, aheadMs - 1)) {
            Handle(event);
            return;
        }
    }
    const std::uint64_t at = now + std::uint32_t(aheadMs);
    const timespec until{time_t(at / 1000u), long(at % 1000u) * 1'000'000L};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {}
}

std::uint32_t SdlHost::TimeSeed() {
    // Milliseconds of the local day.
    timeval tv{};
    gettimeofday(&tv, nullptr);
    const std::time_t seconds = tv.tv_sec;
    std::tm local{};
    localtime_r(&seconds, &local);
    const std::uint32_t daySeconds = std::uint32_t((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec);
    return daySeconds * 1000u + std::uint32_t(tv.tv_usec / 1000);
}

std::int64_t SdlHost::UnixTimeMs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void SdlHost::ShowBox(const std::string& text) {
    if (HasDisplay()) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, Title().c_str(), text.c_str(), window_.get());
}

HRESULT SdlHost::OpenSound(const GUID* guid, IDirectSound** out, IUnknown* outer,
                           std::shared_ptr<audio::Mixer>& mixer, std::string& whyNone) {
    const HRESULT result = SdlDirectSoundCreateWithMixer(guid, out, outer, mixer);
    whyNone = SDL_GetError();
    return result;
}

}  // namespace plat
