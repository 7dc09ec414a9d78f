#include "platform/host/host_shell.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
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
    // A paused game's controllers hold nothing either.
    return input_.Holds(vk) || (!Paused() && HeldByState(vk)) ? kKeyHeld : 0;
}

void HostShell::Present(const TBitmap& backBuffer) {
    // Like a block transfer to the window: whatever lies outside the client
    // area is clipped, whatever the bitmap does not cover keeps its pixels.
    // A copy into memory that is already there.
    const int w = std::min(backBuffer.Width(), lastFrame_.Width());
    const int h = std::min(backBuffer.Height(), lastFrame_.Height());
    for (int y = 0; y < h; ++y)
        std::memcpy(lastFrame_.ScanLine(y), backBuffer.ScanLine(y), std::size_t(w) * sizeof(std::uint32_t));
    if (Paused())
        ShowPaused();
    else
        ShowPicture(backBuffer, true);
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
    // player who expected sound knows why.
    if (result == DSERR_NODRIVER) Say(title_ + ": No sound device (" + whyNone + "): the game runs silently");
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
    // What the score's store went on without (a lock held elsewhere): a line,
    // said once by the store.
    if (const std::string warning = ScoreStore().TakeWarning(); !warning.empty()) Say(ErrorLine(title_, warning));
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
    if (const Binding* b = KeyBinding(key, mods)) MaybeNewRun(down && !repeat && !spaceWasHeld, b->command);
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
                std::int32_t(timeGetTime() - offeredAt_) >= kNewRunDelayMs) {
                newRun_ = true;
                BeginNewRun();
            }
            return;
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
    if (const std::string warning = settingsStore_->TakeWarning(); !warning.empty())
        Say(ErrorLine(title_, warning));
}

void HostShell::ReleaseKeys() {
    input_.ReleaseAll();
    ReleaseHeld();
}

}  // namespace plat
