#include "platform/host/sdl_host.h"

#include <SDL.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <vector>

#include "platform/audio/audio_sdl.h"
#include "platform/exception.h"

namespace plat {

namespace {

// GetKeyState of a held key: the high bit set, as callers test it with "< 0".
constexpr std::int16_t kHeld = std::int16_t(0xFF80);

int VirtualKey(SDL_Keycode key) {
    switch (key) {
        case SDLK_LEFT: return VK_LEFT;
        case SDLK_UP: return VK_UP;
        case SDLK_RIGHT: return VK_RIGHT;
        case SDLK_DOWN: return VK_DOWN;
        case SDLK_SPACE: return VK_SPACE;
        default: return -1;
    }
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

void SdlHost::WindowDeleter::operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }

SdlHost::SdlHost() : folders_(LocateGame(FindExeDir())), store_(folders_.savePath) {}

SdlHost::~SdlHost() {
    pads_.CloseAll();
    window_.reset();
    if (!videoStarted_) return;
    // An audio device still open elsewhere keeps its own subsystem; SDL as a
    // whole goes only with the last user.
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
    if (SDL_WasInit(0) == 0) SDL_Quit();
}

void SdlHost::CreateForm(const FormDesc& desc) {
    if (window_) throw Exception("The form already exists");
    if (desc.clientWidth <= 0 || desc.clientHeight <= 0)
        throw Exception(Format("Invalid client size %d x %d", desc.clientWidth, desc.clientHeight));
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
        throw Exception("Cannot open the display: no X11 or Wayland display is reachable (DISPLAY, WAYLAND_DISPLAY)");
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
    color_ = desc.color;
    if (desc.icon) SetIcon(*desc.icon);
}

void SdlHost::SetIcon(const TBitmap& icon) {
    if (!window_ || icon.Width() <= 0 || icon.Height() <= 0) return;
    std::vector<std::uint32_t> argb;
    argb.reserve(std::size_t(icon.Width()) * std::size_t(icon.Height()));
    for (int y = 0; y < icon.Height(); ++y) {
        const std::uint32_t* row = icon.ScanLine(y);
        for (int x = 0; x < icon.Width(); ++x) {
            const std::uint32_t rgb = row[x] & 0xFFFFFF;
            argb.push_back(rgb == 0 ? 0 : rgb | 0xFF000000u);
        }
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(argb.data(), icon.Width(), icon.Height(), 32,
                                                              icon.Width() * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;  // an icon is a nicety; the game runs without one
    SDL_SetWindowIcon(window_.get(), surface);  // copies the pixels
    SDL_FreeSurface(surface);
}

int SdlHost::FormWidth() const {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (window_ && SDL_GetWindowBordersSize(window_.get(), &top, &left, &bottom, &right) == 0 && left + right > 0)
        return clientWidth_ + left + right;
    // No window manager (or none that tells): the dialog frame the game was laid out for.
    return clientWidth_ + 6;
}

void SdlHost::Handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            closed_ = true;
            break;
        case SDL_WINDOWEVENT:
            if (!window_ || event.window.windowID != SDL_GetWindowID(window_.get())) break;
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
            // Uncovered parts show the form's colour until the next frame
            // brings the picture back.
            else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) view_.Paint(color_);
            else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) view_.SizeChanged();
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
            pads_.Handle(event);
            break;
        case SDL_KEYDOWN:
            if (view_.HandleKey(event.key)) break;
            [[fallthrough]];
        case SDL_KEYUP:
            if (const int vk = VirtualKey(event.key.keysym.sym); vk >= 0) keys_[vk] = event.type == SDL_KEYDOWN;
            break;
        default:
            break;
    }
}

void SdlHost::Run(const IdleHandler& onIdle) {
    if (!window_) throw Exception("The form has not been created");
    SDL_ShowWindow(window_.get());
    closed_ = false;
    SDL_Event event;
    while (!closed_) {
        while (!closed_ && SDL_PollEvent(&event)) Handle(event);
        if (closed_) break;
        try {
            onIdle();
        } catch (const std::exception& e) {
            ShowError(e.what());
        }
    }
}

std::uint32_t SdlHost::timeGetTime() {
    // Truncation is the point: the counter wraps after 2^32 ms.
    return std::uint32_t(MonotonicMs());
}

void SdlHost::WaitUntil(std::uint32_t due) {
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
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

std::uint32_t SdlHost::ClockSeed() {
    // Milliseconds of the local day.
    timeval tv{};
    gettimeofday(&tv, nullptr);
    const std::time_t seconds = tv.tv_sec;
    std::tm local{};
    localtime_r(&seconds, &local);
    const std::uint32_t daySeconds = std::uint32_t((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec);
    return daySeconds * 1000u + std::uint32_t(tv.tv_usec / 1000);
}

std::int16_t SdlHost::GetKeyState(int vk) {
    const bool key = vk >= 0 && vk < int(std::size(keys_)) && keys_[vk];
    return key || pads_.Held(vk) ? kHeld : 0;
}

void SdlHost::Present(const TBitmap& backBuffer) { view_.Present(backBuffer); }

void SdlHost::ShowError(const std::string& message) {
    const std::string text = WithFullStop(message);
    std::fprintf(stderr, "%s: %s\n", title_.c_str(), text.c_str());
    std::fflush(stderr);
    if (HasDisplay())
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title_.c_str(), text.c_str(), window_.get());
}

HRESULT SdlHost::DirectSoundCreate(const GUID* guid, IDirectSound** out, IUnknown* outer) {
    const HRESULT result = SdlDirectSoundCreate(guid, out, outer);
    // Not an error: the game plays on without sound. One line, so that a
    // player who expected sound knows why.
    if (result == DSERR_NODRIVER) {
        std::fprintf(stderr, "%s: No sound device (%s): the game runs silently\n", title_.c_str(), SDL_GetError());
        std::fflush(stderr);
    }
    return result;
}

}  // namespace plat
