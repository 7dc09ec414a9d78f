// What every host does the same way, written once: the keys and buttons held
// (through the input map), pause and its reasons, mute and the player's
// settings, the last frame and the paused one, the host commands, the idle
// loop, the error line and the one-line "no sound" report.
//
// A host derives from HostShell, turns its system's events into the input
// map's names (OnKey, OnPad, OnTouch, SetAway) and implements the view below:
// how a picture reaches the screen, zoom and full screen, the error box, the
// sound output, and the loop's two waits. The headless host is the smallest
// complete one; it tests all of this without a screen.
//
// The shell also records every run's game as a replay (the seed the game drew
// and what GetKeyState answered in each frame, a frame ending at Present) and
// keeps it when the game is over: the last game, and the best one when it
// beat the best score the run showed. Watching is a run driven by a replay
// instead: its seed, its best score in a store of memory, its keys. The
// frames it spent on the title screen run at once, unpaced and unshown (the
// game draws and checks them as ever): the picture starts with the game. F
// held runs it at four times the pace; Escape ends it, and so does its end,
// two seconds after its last frame: a fresh run starts at the title screen.
// D on the title screen starts today's game: a run whose seed is the day's
// (replay/daily.h) by the host's wall clock in UTC, recorded with its day.
#pragma once
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/input_map.h"
#include "platform/host/kept_replay.h"
#include "platform/host/pause.h"
#include "platform/host/screen_marks.h"
#include "platform/storage/memory_store.h"
#include "platform/storage/settings.h"
#include "runtime/audio/audio_mixer.h"

namespace plat {

// Larger than any screen; a size beyond it is a programming error, not a window.
inline constexpr int kMaxClientSide = 16384;

// Why the player cannot see or reach the game; any of them pauses it.
enum AwayReason : std::uint8_t { kMinimized = 1, kUnfocused = 2, kHidden = 4 };

// The window icon's pixels as 0xAARRGGBB, row after row: black is
// transparent, every other colour opaque.
std::vector<std::uint32_t> IconArgb(const TBitmap& icon);

class HostShell : public Host {
public:
    // Ends Run after the current idle event, as closing the window does.
    void Close() { closed_ = true; }
    bool Closed() const { return closed_; }
    bool Paused() const { return pause_.Paused(); }
    bool Muted() const { return muted_; }
    const std::string& Title() const { return title_; }
    // The client area as the last Present left it (the form's colour before that).
    const TBitmap& LastFrame() const { return lastFrame_; }

    // --- Host: the parts every host does alike ---
    void SetTitle(const std::string& title) override { title_ = title; }
    // The host's clock (Clock), running at four times its pace while a
    // replay is fast-forwarded.
    std::uint32_t timeGetTime() final;
    void WaitUntil(std::uint32_t due) final;
    // The host's (TimeSeed), the watched replay's, or in today's game the
    // day's (replay::DailySeed); recorded either way.
    std::uint32_t ClockSeed() final;
    // The host's (Scores), or while watching one in memory holding the
    // replay's best score.
    SaveStore& ScoreStore() final;
    void Progress(const GameProgress& progress) override;
    bool Watch(replay::Replay r) override;
    // Held through the input map (keyboard, touch, buttons seen as events),
    // or by what the host reads by state (HeldByState) while not paused.
    std::int16_t GetKeyState(int vk) override;
    // Kept for a pause and for repainting, then shown (the pause's picture
    // while paused).
    void Present(const TBitmap& backBuffer) override;
    // The error line on stderr, naming the file where the message does not,
    // then the host's box.
    void ShowError(const std::string& message, const std::string& file = {}) override;
    // The host's output, muted as the settings say; where there is none, one
    // line (the first time only) says why and the game runs silent.
    HRESULT DirectSoundCreate(const GUID* guid, IDirectSound** out, IUnknown* outer) override;
    // Idle events until the window is closed or a new run is asked for;
    // paused, the loop only waits for messages, as behind a modal box.
    void Run(const IdleHandler& onIdle) override;
    void OfferNewRun(bool offered) override;
    bool TakeNewRun() override;

    // Whether this run plays a replay.
    bool Watching() const { return watch_.has_value(); }
    bool FastForwarding() const { return Watching() && fastForwardHeld_; }
    // Whether the watched run is still running through its title screen.
    bool SkippingTitle() const { return skippingTitle_; }
    // The replay the next run watches (Watch, R), if any.
    const std::optional<replay::Replay>& NextWatch() const { return nextWatch_; }
    // The next run plays today's game, the day of the host's wall clock (a
    // page's button, as D on the title screen); false, said on a line and
    // over the picture, when the clock is outside the calendar.
    bool PlayTodayNext();
    // The day the next run plays, if it is today's game.
    const std::optional<replay::Day>& NextToday() const { return nextToday_; }
    // The day whose game this run plays, if it is today's game; its
    // recording carries the day.
    const std::optional<replay::Day>& Today() const { return today_; }
    // The run's game as recorded so far: a whole game once the game-over
    // screen came (then kept).
    const replay::Replay& Recording() const { return recording_; }

    // How long the end of a watched replay stands before the title screen.
    static constexpr std::int32_t kWatchEndMs = 2000;
    // How much faster a fast-forwarded replay runs.
    static constexpr std::uint32_t kFastForward = 4;
    // Replays of a game hold far fewer key changes: no growth mid-game.
    static constexpr std::size_t kReservedChanges = 4096;

protected:
    HostShell() = default;

    // The player's settings live in `store` from now on (read at once);
    // without one they last as long as the host.
    void UseSettings(std::unique_ptr<SaveStore> store);
    // Refuses a form the host cannot make (already made, no size); true when
    // the one there is serves a new run. KeepFrames then keeps frames of its
    // size, of the form's colour until the first one.
    bool CheckForm(const FormDesc& desc, bool exists);
    void KeepFrames(const FormDesc& desc);
    TColor FormColor() const { return formColor_; }
    const TBitmap& PausedFrame() const { return pausedFrame_; }
    // What the screen shows now: the pause's picture or the last frame.
    const TBitmap& Shown() const { return Paused() ? pausedFrame_ : lastFrame_; }
    // `picture` with what a desktop window draws over it (screen_marks.h):
    // the replay's mark while one is watched, the day while today's game is
    // played, the notice of a press that did nothing. The game's frames
    // never hold them.
    const TBitmap& Marked(const TBitmap& picture);

    // The host's events, by the input map's names.
    void OnKey(Key key, std::uint8_t mods, bool down, bool repeat);
    void OnPad(PadControl control, bool down);
    void OnTouch(Touch touch, bool down);
    void SetAway(AwayReason reason, bool away);
    void Carry(Command command);
    void SetMuted(bool muted);
    // Where the last game and the best one are kept (replays/last.pkr and
    // replays/best.pkr beside the score); without them none is kept.
    void KeepReplaysIn(std::unique_ptr<SaveStore> last, std::unique_ptr<SaveStore> best);
    // Both as `Store`s (a file store, a page's), beside the score's.
    template <typename Store>
    void KeepReplaysBeside(const std::string& savePath) {
        KeepReplaysIn(std::make_unique<Store>(ReplayPathBeside(savePath, "last.pkr")),
                      std::make_unique<Store>(ReplayPathBeside(savePath, "best.pkr")));
    }
    // A new run was asked for: by default the loop ends for it (a page
    // starts again instead).
    virtual void BeginNewRun() { Close(); }
    // Lets go of everything held (the game paused, the window left).
    void ReleaseKeys();
    bool Away() const { return pause_.Away(); }

    // Runs at most `events` idle events (fewer when the window closes or no
    // message can end a pause) and returns how many ran.
    std::uint64_t RunLoop(const IdleHandler& onIdle,
                          std::uint64_t events = std::numeric_limits<std::uint64_t>::max());
    // One idle event: an error that escapes it is shown, and the loop goes on.
    void IdleEvent(const IdleHandler& onIdle);
    // A line for the player on stderr (or the page's console).
    virtual void Say(const std::string& line);

    // --- The machine: what the shell's clock, seed and store come from ---
    // Milliseconds, wrapping after 2^32; a wait until `due` on that clock or
    // a message (Host::timeGetTime, WaitUntil); the time of day as a seed;
    // the wall clock in milliseconds since 1970-01-01T00:00:00Z, whose day
    // in UTC is today's game's; the player's best score.
    virtual std::uint32_t Clock() = 0;
    virtual void WaitForClock(std::uint32_t due) = 0;
    virtual std::uint32_t TimeSeed() = 0;
    virtual std::int64_t UnixTimeMs() = 0;
    virtual SaveStore& Scores() = 0;

    // --- The view: what each host does its own way ---
    // Puts a picture on the screen; `frame`: a new frame of the game, not
    // one shown again.
    virtual void ShowPicture(const TBitmap& picture, bool frame) = 0;
    // Shows the pause (by default its picture).
    virtual void ShowPaused() { ShowPicture(pausedFrame_, false); }
    virtual void Zoom(int step) { (void)step; }
    virtual void ToggleFullScreen() {}
    // The error box, with the full stop applied.
    virtual void ShowBox(const std::string& text) { (void)text; }
    // Pause or mute changed (a page shows them on its buttons).
    virtual void StateChanged() {}
    // A run began, watching a replay or not; or (`kept`) its game was kept.
    virtual void ReplayChanged(bool kept) { (void)kept; }
    // The game runs again after a pause.
    virtual void Resumed() {}
    // What the host holds besides the input map's events (a touch stick).
    virtual void ReleaseHeld() {}
    // Keys the host reads by their state (controllers, a script).
    virtual bool HeldByState(int vk) {
        (void)vk;
        return false;
    }
    // The sound output: the device and its mixer; `whyNone` for the line
    // said when there is none.
    virtual HRESULT OpenSound(const GUID* guid, IDirectSound** out, IUnknown* outer,
                              std::shared_ptr<audio::Mixer>& mixer, std::string& whyNone) = 0;
    // The loop's waits: handles every message waiting; waits for one and
    // handles it, false when none can ever come.
    virtual void PumpMessages() = 0;
    virtual bool WaitMessage() = 0;

private:
    void PauseChanged(bool changed);
    // A press that may ask for a new run: `fresh`, it went down just now.
    void MaybeNewRun(bool fresh, Command command);
    void StartNewRun();
    // A run begins (its form is made): recording, or watching the replay
    // asked for.
    void BeginRun();
    // The frame that just ended read these keys.
    void EndFrame();
    // The whole game recorded: kept.
    void KeepReplay();
    // Writes; the first failure of a game becomes `failure`, the line to say.
    void KeepIn(SaveStore& store, const std::string& bytes, std::string& failure);
    void SayWarning(SaveStore& store);
    void WatchBest();
    void StopWatching();
    void PlayToday();

    // How long the game-over screen stands before a press starts a new run:
    // a player still pressing Space as the game ends never skips the score.
    static constexpr std::int32_t kNewRunDelayMs = 1000;

    std::string title_;
    bool closed_ = false;
    InputState input_;
    PauseState pause_;
    std::uint8_t away_ = 0;
    std::unique_ptr<SaveStore> settingsStore_;
    Settings settings_;
    std::string settingsError_;  // the last failure to keep them, said once
    bool muted_ = false;
    std::weak_ptr<audio::Mixer> mixer_;  // the open device's, for mute
    bool saidNoSound_ = false;           // every run opens the output again
    bool newRunOffered_ = false;
    std::uint32_t offeredAt_ = 0;
    bool newRun_ = false;
    bool reuseForm_ = false;
    TColor formColor_ = clBtnFace;
    TBitmap lastFrame_;
    TBitmap pausedFrame_;

    // The replays.
    std::unique_ptr<SaveStore> lastReplay_;
    std::unique_ptr<SaveStore> bestReplay_;
    std::string replayError_;  // the last failure to keep one, said once
    ScreenMarks marks_;
    replay::Replay recording_;
    bool recordingDone_ = false;
    bool bestKnown_ = false;
    std::uint8_t asked_ = 0;      // the game keys the running frame has read
    std::uint8_t frameKeys_ = 0;  // and what they answered
    std::uint8_t recordedKeys_ = 0;
    bool onTitle_ = false;
    std::optional<replay::Replay> nextWatch_;
    std::optional<replay::Replay> watch_;
    std::optional<replay::Day> nextToday_;
    std::optional<replay::Day> today_;
    std::string todayMark_;  // the day as the corner shows it
    std::optional<replay::KeyCursor> watchKeys_;
    std::optional<MemoryStore> watchStore_;
    std::uint32_t watchFrame_ = 0;  // frames of the watched replay shown
    bool watchEnded_ = false;
    bool skippingTitle_ = false;
    std::uint32_t watchEndedAt_ = 0;
    bool fastForwardHeld_ = false;
    std::uint32_t skew_ = 0;       // how far fast-forwarding or a skipped title put the game's clock ahead
    std::uint32_t fastCarry_ = 0;  // the part of a fast-forwarded wait too short to wait yet
};

}  // namespace plat
