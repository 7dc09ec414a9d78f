#include "platform/host/host_shell.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>

#include "runtime/exception.h"

namespace plat {

std::vector<std::uint32_t> IconArgb(const TBitmap& icon) {
    std::vector<std::uint32_t> argb;
    argb.reserve(std::size_t(std::max(icon.Width(), 0)) * std::size_t(std::max(icon.Height(), 0)));
    for (int y = 0; y < icon.Height(); ++y) {
        const std::uint32_t* row = icon.ScanLine(y);
        for (int x = 0; x < icon.Width(); ++x) {
            const std::uint32_t rgb = row[x] & 0xFFFFFF;
            argb.push_back(rgb == 0 ? 0 : rgb | 0xFF000000u);
        }
    }
    return argb;
}

std::int16_t HostShell::GetKeyState(int vk) {
    const std::uint8_t bit = GameKeyBit(vk);
    // A watched game's keys are the replay's: the player's steer nothing.
    if (watch_) return bit && (watchKeys_->KeysAt(watchFrame_) & bit) ? kKeyHeld : 0;
    // A paused game's controllers hold nothing either.
    const bool held = input_.Holds(vk) || (!Paused() && HeldByState(vk));
    // What the frame read first is what it saw: the replay keeps that.
    if (bit && !(asked_ & bit)) {
        asked_ |= bit;
        if (held) frameKeys_ |= bit;
    }
    return held ? kKeyHeld : 0;
}

std::uint32_t HostShell::timeGetTime() { return Clock() + skew_; }

void HostShell::WaitUntil(std::uint32_t due) {
    const std::uint32_t now = Clock();
    const auto ahead = std::int32_t(due - (now + skew_));
    if (ahead <= 0) return;
    // The watched game's title screen passes without a wait: the game's clock
    // leaps to the frame it waits for.
    if (skippingTitle_) {
        skew_ += std::uint32_t(ahead);
        return;
    }
    if (!FastForwarding()) return WaitForClock(now + std::uint32_t(ahead));
    // Fast-forwarded, a quarter of the wait passes and the game's clock
    // leaps the rest (it never goes back); the fractions are carried, so
    // that the pace is exactly four times over many frames.
    fastCarry_ += std::uint32_t(ahead);
    const std::uint32_t wait = fastCarry_ / kFastForward;
    fastCarry_ %= kFastForward;
    skew_ += std::uint32_t(ahead) - wait;
    WaitForClock(now + wait);
}

std::uint32_t HostShell::ClockSeed() {
    recording_.seed = watch_ ? watch_->seed : today_ ? replay::DailySeed(*today_) : TimeSeed();
    return recording_.seed;
}

SaveStore& HostShell::ScoreStore() { return watchStore_ ? *watchStore_ : Scores(); }

bool HostShell::Watch(replay::Replay r) {
    nextWatch_ = std::move(r);
    nextToday_.reset();
    return true;
}

void HostShell::KeepReplaysIn(std::unique_ptr<SaveStore> last, std::unique_ptr<SaveStore> best) {
    lastReplay_ = std::move(last);
    bestReplay_ = std::move(best);
}

void HostShell::BeginRun() {
    watch_ = std::exchange(nextWatch_, std::nullopt);
    today_ = std::exchange(nextToday_, std::nullopt);
    // A watched game is the replay's, daily or not (its seed is in the file).
    if (watch_) today_.reset();
    todayMark_ = today_ ? replay::FormatDay(*today_) : std::string();
    watchKeys_.reset();
    watchStore_.reset();
    if (watch_) {
        watchKeys_.emplace(*watch_);
        // The best score as the score file would hold it; the game-over
        // frame's save stays in memory.
        watchStore_.emplace(std::to_string(watch_->best) + "\r\n", "replay");
    }
    watchFrame_ = 0;
    watchEnded_ = false;
    skippingTitle_ = watch_.has_value();
    recording_.seed = 0;
    recording_.best = recording_.score = 0;
    recording_.frames = 0;
    recording_.changes.clear();
    recording_.changes.reserve(kReservedChanges);
    recording_.day = today_;
    recordingDone_ = false;
    bestKnown_ = false;
    asked_ = frameKeys_ = recordedKeys_ = 0;
    onTitle_ = false;
    ReplayChanged(false);
}

void HostShell::EndFrame() {
    if (watch_) {
        if (watchFrame_ < watch_->frames) ++watchFrame_;
        if (watchFrame_ >= watch_->frames && !watchEnded_) {
            watchEnded_ = true;
            watchEndedAt_ = Clock();
            // A replay that never left the title screen still shows its end.
            skippingTitle_ = false;
        }
        return;
    }
    if (recordingDone_ || recording_.frames == std::numeric_limits<std::uint32_t>::max()) return;
    // A key the frame did not read kept what it held: it decided nothing.
    const std::uint8_t keys = std::uint8_t((recordedKeys_ & ~asked_) | frameKeys_);
    if (keys != recordedKeys_) {
        recording_.changes.push_back({recording_.frames, keys});
        recordedKeys_ = keys;
    }
    ++recording_.frames;
    asked_ = frameKeys_ = 0;
}

void HostShell::Progress(const GameProgress& progress) {
    onTitle_ = progress.title;
    if (!bestKnown_) {
        bestKnown_ = true;
        recording_.best = progress.best;
    }
    if (watch_) {
        if (!progress.title) skippingTitle_ = false;
        // The last frame stands a while, then the title screen comes back.
        if (watchEnded_ && std::int32_t(Clock() - watchEndedAt_) >= kWatchEndMs) StartNewRun();
        return;
    }
    if (!progress.over || recordingDone_) return;
    recordingDone_ = true;
    recording_.score = progress.score;
    if (recording_.frames > 0) KeepReplay();
}

void HostShell::KeepReplay() {
    const std::string bytes = replay::Write(recording_);
    std::string failure;
    if (lastReplay_) KeepIn(*lastReplay_, bytes, failure);
    // The best game goes only with a new best score.
    if (bestReplay_ && recording_.score > recording_.best) KeepIn(*bestReplay_, bytes, failure);
    // Only the replay is lost: one line, not a box, and not again while the
    // same failure repeats.
    if (!failure.empty() && failure != replayError_) Say(failure);
    replayError_ = failure;
    ReplayChanged(true);
}

void HostShell::KeepIn(SaveStore& store, const std::string& bytes, std::string& failure) {
    try {
        store.Write(bytes);
    } catch (const std::exception& e) {
        if (failure.empty())
            failure = ErrorLine(title_, std::string("The game's replay was not kept: ") + e.what(), FileOf(e));
    }
    SayWarning(store);
}

void HostShell::SayWarning(SaveStore& store) {
    // What a store went on without (a lock held elsewhere): a line, said once
    // by the store.
    if (const std::string warning = store.TakeWarning(); !warning.empty()) Say(ErrorLine(title_, warning));
}

void HostShell::WatchBest() {
    if (!onTitle_ || watch_ || newRun_ || Paused()) return;
    std::string error = "no best game is kept yet";
    std::optional<replay::Replay> best;
    if (bestReplay_) best = LoadReplay(*bestReplay_, error);
    if (!best) {
        Say(title_ + ": The best game cannot be watched: " + error);
        marks_.Notice("NO BEST GAME TO WATCH", Clock());
        return;
    }
    nextWatch_ = std::move(best);
    StartNewRun();
}

void HostShell::StopWatching() {
    if (!watch_ || newRun_) return;
    // The player's pause ends with the replay: the fresh title screen runs.
    if (pause_.ByPlayer()) PauseChanged(pause_.Toggle());
    nextWatch_.reset();
    StartNewRun();
}

bool HostShell::PlayTodayNext() {
    const std::optional<replay::Day> day = replay::DayOfUnixMs(UnixTimeMs());
    if (!day) {
        Say(title_ + ": Today's game cannot be played: the clock's date is outside the years 0001 to 9999");
        marks_.Notice("NO DATE FOR TODAYS GAME", Clock());
        return false;
    }
    nextWatch_.reset();
    nextToday_ = day;
    return true;
}

void HostShell::PlayToday() {
    if (onTitle_ && !watch_ && !newRun_ && !Paused() && PlayTodayNext()) StartNewRun();
}

void HostShell::StartNewRun() {
    newRun_ = true;
    BeginNewRun();
}

void HostShell::Present(const TBitmap& backBuffer) {
    EndFrame();
    // Like a block transfer to the window: whatever lies outside the client
    // area is clipped, whatever the bitmap does not cover keeps its pixels.
    // A copy into memory that is already there.
    const int w = std::min(backBuffer.Width(), lastFrame_.Width());
    const int h = std::min(backBuffer.Height(), lastFrame_.Height());
    for (int y = 0; y < h; ++y)
        std::memcpy(lastFrame_.ScanLine(y), backBuffer.ScanLine(y), std::size_t(w) * sizeof(std::uint32_t));
    if (Paused())
        ShowPaused();
    else if (!skippingTitle_)
        ShowPicture(backBuffer, true);
}

const TBitmap& HostShell::Marked(const TBitmap& picture) {
    const ReplayMark mark = !Watching()        ? ReplayMark::None
                            : FastForwarding() ? ReplayMark::FastForward
                                               : ReplayMark::Playing;
    return marks_.Over(picture, mark, Clock(), mark == ReplayMark::None ? todayMark_ : std::string_view());
}

void HostShell::ShowError(const std::string& message, const std::string& file) {
    Say(ErrorLine(title_, message, file));
    ShowBox(BoxText(message, file));
}

void HostShell::Say(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

HRESULT HostShell::DirectSoundCreate(const GUID* guid, IDirectSound** out, IUnknown* outer) {
    std::shared_ptr<audio::Mixer> mixer;
    std::string whyNone;
    const HRESULT result = OpenSound(guid, out, outer, mixer, whyNone);
    if (mixer) mixer->SetMuted(muted_);
    mixer_ = mixer;
    // Not an error: the game plays on without sound. One line, so that a
    // player who expected sound knows why; once, though every run (play
    // again) opens the output anew.
    if (result == DSERR_NODRIVER && !std::exchange(saidNoSound_, true))
        Say(title_ + ": No sound device (" + whyNone + "): the game runs silently");
    return result;
}

void HostShell::Run(const IdleHandler& onIdle) {
    closed_ = false;
    RunLoop(onIdle);
}

std::uint64_t HostShell::RunLoop(const IdleHandler& onIdle, std::uint64_t events) {
    std::uint64_t ran = 0;
    while (ran < events && !closed_) {
        PumpMessages();
        if (closed_) break;
        if (Paused()) {
            if (!WaitMessage()) break;
            continue;
        }
        ++ran;
        IdleEvent(onIdle);
    }
    return ran;
}

void HostShell::IdleEvent(const IdleHandler& onIdle) {
    try {
        onIdle();
    } catch (const std::exception& e) {
        ShowError(e.what(), FileOf(e));
    }
    SayWarning(ScoreStore());
}

void HostShell::UseSettings(std::unique_ptr<SaveStore> store) {
    settingsStore_ = std::move(store);
    settings_ = LoadSettings(*settingsStore_);
    muted_ = settings_.muted;
}

bool HostShell::CheckForm(const FormDesc& desc, bool exists) {
    if (exists) {
        if (!std::exchange(reuseForm_, false)) throw Exception("The form already exists");
        return true;
    }
    if (desc.clientWidth <= 0 || desc.clientHeight <= 0 || desc.clientWidth > kMaxClientSide ||
        desc.clientHeight > kMaxClientSide)
        throw Exception(Format("Invalid client size %d x %d", desc.clientWidth, desc.clientHeight));
    return false;
}

void HostShell::KeepFrames(const FormDesc& desc) {
    BeginRun();
    formColor_ = desc.color;
    // The one allocation of the frames: Present only copies into them.
    lastFrame_.Canvas().Brush.Color = desc.color;
    lastFrame_.SetSize(desc.clientWidth, desc.clientHeight);
    PausedPicture(lastFrame_, pausedFrame_);
}

void HostShell::OnKey(Key key, std::uint8_t mods, bool down, bool repeat) {
    const bool spaceWasHeld = input_.Holds(VK_SPACE);
    Command command;
    if (input_.OnKey(key, mods, down, repeat, command)) Carry(command);
    const Binding* b = KeyBinding(key, mods);
    if (!b) return;
    MaybeNewRun(down && !repeat && !spaceWasHeld, b->command);
    // Fast-forward lasts while its key is held.
    if (b->command == Command::FastForward) fastForwardHeld_ = down;
}

void HostShell::OnPad(PadControl control, bool down) {
    const bool spaceWasHeld = input_.Holds(VK_SPACE);
    Command command;
    if (input_.OnPad(control, down, command)) Carry(command);
    if (const Binding* b = PadBinding(control)) MaybeNewRun(down && !spaceWasHeld, b->command);
}

void HostShell::OnTouch(Touch touch, bool down) {
    const bool spaceWasHeld = input_.Holds(VK_SPACE);
    Command command;
    if (input_.OnTouch(touch, down, command)) Carry(command);
    if (const Binding* b = TouchBinding(touch)) MaybeNewRun(down && !spaceWasHeld, b->command);
}

void HostShell::MaybeNewRun(bool fresh, Command command) {
    // Enter is a host command of its own (Carry); Space and what holds it
    // (A, Start, a tap) ask only when pressed anew.
    if (fresh && command == Command::Space) Carry(Command::PlayAgain);
}

void HostShell::OfferNewRun(bool offered) {
    if (offered && !newRunOffered_) offeredAt_ = timeGetTime();
    newRunOffered_ = offered;
}

bool HostShell::TakeNewRun() {
    if (!std::exchange(newRun_, false)) return false;
    newRunOffered_ = false;
    reuseForm_ = true;
    // The window closed only for the new run.
    closed_ = false;
    ReleaseKeys();
    return true;
}

void HostShell::Carry(Command command) {
    switch (command) {
        case Command::Pause: PauseChanged(pause_.Toggle()); return;
        case Command::Mute: SetMuted(!muted_); return;
        case Command::ZoomOut: Zoom(-1); break;
        case Command::ZoomIn: Zoom(+1); break;
        case Command::FullScreen: ToggleFullScreen(); break;
        case Command::PlayAgain:
            if (newRunOffered_ && !newRun_ && !Paused() &&
                std::int32_t(timeGetTime() - offeredAt_) >= kNewRunDelayMs)
                StartNewRun();
            return;
        case Command::WatchBest: WatchBest(); return;
        case Command::StopWatching: StopWatching(); return;
        case Command::TodaysGame: PlayToday(); return;
        default: return;  // the game's own keys are only held
    }
    // A view that changed size shows the pause again at once.
    if (Paused()) ShowPaused();
}

void HostShell::SetAway(AwayReason reason, bool away) {
    away_ = std::uint8_t(away ? away_ | reason : away_ & ~reason);
    PauseChanged(pause_.SetAway(away_ != 0));
    // Keys released elsewhere never reach the window: none stays held.
    if (away) ReleaseKeys();
}

void HostShell::PauseChanged(bool changed) {
    if (!changed) return;
    StateChanged();
    if (Paused()) {
        // Keys let go while the game cannot see them would stay held.
        ReleaseKeys();
        PausedPicture(lastFrame_, pausedFrame_);
        ShowPaused();
    } else {
        ShowPicture(lastFrame_, false);
        Resumed();
    }
}

void HostShell::SetMuted(bool muted) {
    muted_ = muted;
    if (auto mixer = mixer_.lock()) mixer->SetMuted(muted);
    StateChanged();
    settings_.muted = muted;
    // Only the setting is lost when it cannot be kept: no box.
    if (!settingsStore_) return;
    KeepSettings(*settingsStore_, settings_, title_, settingsError_);
    SayWarning(*settingsStore_);
}

void HostShell::ReleaseKeys() {
    input_.ReleaseAll();
    fastForwardHeld_ = false;
    ReleaseHeld();
}

}  // namespace plat
