// The host in a web page: the picture on the page's one <canvas>, keys from
// keydown/keyup, fingers on the picture as a floating stick (touch_stick.h),
// controllers through the Gamepad API, the browser's clocks and timers, and
// the error box as a modal dialog on the page.
//
// A page cannot block, so the message loop is a chain of timers: every idle
// event runs from its own timer, and when the handler sleeps the next one is
// set for when the sleep would have ended. An open error dialog holds the
// chain, as a modal box holds a desktop loop; OK lets it go on. Run starts
// the chain and hands the page back to the browser: it never returns, and
// everything on the caller's stack stays alive with the page.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_shell.h"
#include "platform/host/touch_stick.h"
#include "platform/host/window_scale.h"
#include "platform/web/local_storage_store.h"

namespace plat {

enum FingerPhase { FingerDown, FingerMove, FingerUp };

// The input map's name of a KeyboardEvent.code, Key::None for any other.
Key KeyOfWeb(std::string_view code);

class WebHost : public HostShell {
public:
    WebHost();
    ~WebHost() override;
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    // Sizes the canvas and names the page after the caption.
    void CreateForm(const FormDesc& desc) override;
    int ClientWidth() const override { return clientWidth_; }
    int ClientHeight() const override { return clientHeight_; }
    // A page has no window frame: the dialog frame the game was laid out for.
    int FormWidth() const override { return clientWidth_ + 2 * kAssumedFrame; }
    void* WindowHandle() override { return this; }
    // Starts the chain of timers and hands the page back to the browser.
    void Run(const IdleHandler& onIdle) override;
    std::uint32_t Clock() override;
    // Times the next idle event for the moment `due` comes; a page has no
    // wait of its own to make.
    void WaitForClock(std::uint32_t due) override;
    std::uint32_t TimeSeed() override;
    std::int64_t UnixTimeMs() override;
    void Present(const TBitmap& backBuffer) override;
    // Shown in the error dialog, then left on the page in place of the game;
    // when the stored best score is what could not be read (`file` is its
    // key), the page also offers to remove it (the player confirms) and
    // start again. Never returns: the page stays as it is. The sound
    // component's halt ends here too (Host::Halt).
    [[noreturn]] void ShowStartupError(const std::string& message, const std::string& file = {}) override;
    // The page's files lie in the root of its file system.
    std::string ExeDir() const override { return ""; }
    // localStorage["pikotama/sav.dat"].
    SaveStore& Scores() override { return store_; }
    // The player's settings: localStorage["pikotama/settings.txt"].
    static std::string SettingsKey();

    // Entry points for the page's callbacks.
    using HostShell::OnKey;
    using HostShell::OnTouch;
    void PressKey(Key key) {
        OnKey(key, kNoMods, true, false);
        OnKey(key, kNoMods, false, false);
    }
    // A finger on the picture went down, moved or lifted, at CSS pixel (x, y).
    void OnFinger(FingerPhase phase, long id, double x, double y);
    // A controller announced itself: from now on the controllers are read.
    void PadConnected() { padSeen_ = true; }
    // The page lost or gained the keyboard, was hidden or shown.
    void SetUnfocused(bool unfocused);
    void SetHidden(bool hidden);
    bool DialogOpen() const { return dialogOpen_; }
    void OnDialogClosed();
    // The page has `width` x `height` device pixels for the picture, in the
    // browser's full screen or not: the picture gets the size PlacePicture
    // gives a full screen (a whole scale where it fills enough, else the
    // sharp size), which the page then lays out with its controls.
    void Place(int width, int height);

    // One idle event, then the timer for the next.
    static void Tick(void* self);

private:
    // The next idle event, at performance.now() = `at` (0: at once).
    void Schedule(double at);
    // Back from away while still paused by the player: the controllers are
    // looked at again.
    void WatchPads();
    void OpenNextDialog();
    // Reads the controllers (the Gamepad API has no events for buttons), and
    // carries out the host command a button asked for since.
    void PollPads();
    void CarryPadCommand();

    // The view. The page dims the paused picture and shows the pause sign
    // over it: the canvas keeps the last frame as the game drew it.
    void ShowPicture(const TBitmap& picture, bool frame) override;
    void ShowPaused() override {}
    // The page starts again: the game as a visitor opening it meets it.
    void BeginNewRun() override;
    void ToggleFullScreen() override;
    // Opens the dialog (or queues the message behind an open one) and holds
    // the idle events until OK.
    void ShowBox(const std::string& text) override;
    void StateChanged() override;
    void ReplayChanged(bool kept) override;
    void Resumed() override;
    void ReleaseHeld() override;
    bool HeldByState(int vk) override;
    HRESULT OpenSound(const GUID* guid, IDirectSound** out, IUnknown* outer, std::shared_ptr<audio::Mixer>& mixer,
                      std::string& whyNone) override;
    // A page's loop is its chain of timers (Run, Tick): there is no message
    // to wait for.
    void PumpMessages() override {}
    bool WaitMessage() override { return false; }

    int clientWidth_ = 0;
    int clientHeight_ = 0;
    IdleHandler onIdle_;
    bool running_ = false;
    double wakeAt_ = 0;  // when the idle event now running wants the next (0: at once)
    bool dialogOpen_ = false;
    bool halted_ = false;
    bool offerScoreReset_ = false;
    std::deque<std::string> pending_;  // error messages waiting behind the open dialog
    std::vector<std::uint32_t> rgba_;  // the last frame in the canvas's byte order
    bool scheduled_ = false;           // an idle event's timer is set
    TouchStick stick_;
    bool touchHeld_[kTouchCount] = {};  // what the stick last told the input map
    bool tapLetGo_ = false;             // the tap lifted before a frame saw it
    bool framedSinceTap_ = true;
    PadState pad_;  // the controllers, as last read
    bool padSeen_ = false;
    bool padsRead_ = false;  // by the frame now running
    std::optional<Command> padCommand_;
    Placement placement_;
    SharpScaler sharp_;
    std::vector<std::uint32_t> sharpPixels_;  // the picture at its place's size, when that is no whole scale
    LocalStorageStore store_;
};

}  // namespace plat
