// Everything the game asks of the machine it runs on: one fixed window with a
// message loop, a millisecond clock, the keyboard, the error box, the audio
// device and the place where the best score is kept. The game owns its pixels;
// the host only presents them. Each system's host lives in its folder of
// platform/ (linux, web, windows) and does what all of them share through
// HostShell (host_shell.h); HeadlessHost (headless_host.h) serves tests, the
// replay driver and the checks of replays.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/host/game_keys.h"
#include "platform/storage/save_store.h"
#include "replay/replay_file.h"
#include "runtime/audio/dsound.h"
#include "runtime/image/bitmap.h"

namespace plat {

// GetKeyState of a held key: the high bit set, as callers test it with "< 0".
constexpr std::int16_t kKeyHeld = std::int16_t(0xFF80);

// The frame on each side of a window whose window system reports none (or
// that has none, like a page): the dialog frame the game was laid out for.
constexpr int kAssumedFrame = 3;

struct FormDesc {
    std::string caption;  // window caption
    int clientWidth = 0;  // fixed client size
    int clientHeight = 0;
    TColor color = clBtnFace;       // what uncovered parts show until the next frame
    const TBitmap* icon = nullptr;  // window icon, if any
};

// The idle event: raised whenever the loop finds no message waiting. The loop
// itself never waits between idle events; a handler with nothing to do gives
// the processor up through WaitUntil, which a message cuts short.
using IdleHandler = std::function<void()>;

class Host {
public:
    virtual ~Host() = default;

    // The application title: the caption of the error box.
    virtual void SetTitle(const std::string& title) = 0;
    // Creates the (hidden) window; Run shows it.
    virtual void CreateForm(const FormDesc& desc) = 0;
    // Sets the window's icon where windows have one; black pixels are
    // transparent. Ignored before CreateForm and for an empty bitmap.
    virtual void SetIcon(const TBitmap& icon) { (void)icon; }
    virtual int ClientWidth() const = 0;
    virtual int ClientHeight() const = 0;
    // Outer width of the window, frame included, as the window system reports
    // it; client width plus a 3-pixel dialog frame on each side where it
    // reports no frame.
    virtual int FormWidth() const = 0;
    // Opaque handle the audio device is bound to.
    virtual void* WindowHandle() = 0;

    // Runs the message loop until the window is closed; errors that escape the
    // idle handler are shown in the error box and the loop goes on.
    virtual void Run(const IdleHandler& onIdle) = 0;

    // 32-bit millisecond counter; wraps after 2^32 ms.
    virtual std::uint32_t timeGetTime() = 0;
    // Gives the processor up until timeGetTime() reaches `due` or a window
    // message arrives, whichever comes first; returns at once when `due` is
    // not ahead (compared modulo 2^32, at most 2^31 - 1 ms ahead). It may
    // also return early: the caller reads the clock again and decides.
    virtual void WaitUntil(std::uint32_t due) = 0;
    // Seed for the game's generator, from the time of day.
    virtual std::uint32_t ClockSeed() = 0;
    // Negative while the key is held.
    virtual std::int16_t GetKeyState(int vk) = 0;

    // Copies the whole bitmap to the client area at (0, 0), in one piece.
    virtual void Present(const TBitmap& backBuffer) = 0;

    // The standard error box (title as caption, error icon, OK), modal; the
    // full-stop rule is applied here. Also written to stderr (ErrorLine),
    // naming the file the message is about where its text does not
    // (plat::Exception::File).
    virtual void ShowError(const std::string& message, const std::string& file = {}) = 0;
    // A failure that stops the game before its loop runs: shown like any
    // error, after which the program ends with exit code 1. A host that cannot
    // end its program (a page) leaves the message in place of the game and
    // does not return.
    virtual void ShowStartupError(const std::string& message, const std::string& file = {}) {
        ShowError(message, file);
    }
    // A failure the program cannot go on from, wherever it comes: shown as a
    // start-up failure is, then the program ends with exit code 1.
    [[noreturn]] virtual void Halt(const std::string& message) {
        ShowStartupError(message);
        std::exit(1);
    }

    // The game's folder, the one holding dat/, without a trailing separator:
    // the running executable's, or for an installed game its data folder.
    virtual std::string ExeDir() const = 0;

    // Where the best score is kept between runs.
    virtual SaveStore& ScoreStore() = 0;

    // Whether the program's run may end for a new one now (the game-over
    // screen is up): a fresh press of Space, Enter, A, Start or a tap, a
    // second or more after it came, then asks for one. Told every idle event.
    virtual void OfferNewRun(bool offered) { (void)offered; }
    // Whether the player asked for a new run: Run has returned for it, and
    // the next CreateForm takes the window there is. Asking clears it.
    virtual bool TakeNewRun() { return false; }

    // What the run's game shows, told by the program once the form is made
    // and again after every idle event: a host records the game's replay by
    // it, and knows the title screen.
    struct GameProgress {
        bool title = true;       // the title screen is up
        bool over = false;       // the game-over screen is up
        std::int32_t score = 0;  // the game's score
        std::int32_t best = 0;   // the best score the run showed at start-up
    };
    virtual void Progress(const GameProgress& progress) { (void)progress; }
    // The next run plays `r` instead of the player: its seed, its best score
    // (nothing written) and its keys. False where the host cannot watch.
    // NOLINTNEXTLINE(performance-unnecessary-value-param): a host keeps it; this default does not
    virtual bool Watch(replay::Replay r) {
        (void)r;
        return false;
    }

    // Opens the default audio device.
    virtual HRESULT DirectSoundCreate(const GUID* guid, IDirectSound** out, IUnknown* outer) = 0;
};

}  // namespace plat
