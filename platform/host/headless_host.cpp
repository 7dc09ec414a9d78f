#include "platform/host/headless_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "runtime/exception.h"

namespace plat {

namespace {

// Larger than any screen; a size beyond it is a programming error, not a window.
constexpr int kMaxClientSide = 16384;

}  // namespace

HeadlessHost::HeadlessHost() : audio_(NullDirectSoundCreate) {}
HeadlessHost::~HeadlessHost() = default;

void HeadlessHost::SetExeDir(std::string dir) {
    exeDir_ = std::move(dir);
    store_ = FileStore(exeDir_ + "/sav.dat");
}

void HeadlessHost::SetKey(int vk, bool down) {
    if (vk >= 0 && vk < int(std::size(keys_))) keys_[vk] = down;
}

void HeadlessHost::SetKeys(std::uint8_t mask) {
    SetKey(VK_LEFT, mask & kKeyLeft);
    SetKey(VK_RIGHT, mask & kKeyRight);
    SetKey(VK_UP, mask & kKeyUp);
    SetKey(VK_DOWN, mask & kKeyDown);
    SetKey(VK_SPACE, mask & kKeySpace);
}

std::int16_t HeadlessHost::GetKeyState(int vk) {
    const bool scripted = vk >= 0 && vk < int(std::size(keys_)) && keys_[vk];
    return scripted || input_.Holds(vk) ? kKeyHeld : 0;
}

void HeadlessHost::KeyEvent(Key key, std::uint8_t mods, bool down, bool repeat) {
    Command command;
    if (!input_.OnKey(key, mods, down, repeat, command)) return;
    switch (command) {
        case Command::Pause:
            if (pause_.Toggle() && pause_.Paused()) ReleaseKeys();
            break;
        case Command::Mute: muted_ = !muted_; break;
        default: viewCommands_.push_back(command); break;
    }
}

void HeadlessHost::SetFocus(bool focused) {
    pause_.SetAway(!focused);
    if (!focused) ReleaseKeys();
}

void HeadlessHost::ReleaseKeys() {
    input_.ReleaseAll();
    std::fill(std::begin(keys_), std::end(keys_), false);
}

void HeadlessHost::CreateForm(const FormDesc& desc) {
    if (desc.clientWidth <= 0 || desc.clientHeight <= 0 || desc.clientWidth > kMaxClientSide ||
        desc.clientHeight > kMaxClientSide)
        throw Exception(Format("Invalid client size %d x %d", desc.clientWidth, desc.clientHeight));
    form_ = desc;
    form_.icon = nullptr;  // the caller's bitmap need not outlive this call
    // The one allocation of the frame: Present only copies into it.
    frame_.Canvas().Brush.Color = desc.color;
    frame_.SetSize(desc.clientWidth, desc.clientHeight);
    formCreated_ = true;
}

void HeadlessHost::Present(const TBitmap& backBuffer) {
    // Like a block transfer to the window: whatever lies outside the client
    // area is clipped, whatever the bitmap does not cover keeps its pixels.
    const int w = std::min(backBuffer.Width(), frame_.Width());
    const int h = std::min(backBuffer.Height(), frame_.Height());
    for (int y = 0; y < h; ++y)
        std::memcpy(frame_.ScanLine(y), backBuffer.ScanLine(y), std::size_t(w) * sizeof(std::uint32_t));
    ++presents_;
}

void HeadlessHost::WaitUntil(std::uint32_t due) {
    const auto ahead = std::int32_t(due - now_);
    if (ahead <= 0) return;
    now_ = due;
    waited_ += std::uint32_t(ahead);
    ++waits_;
}

void HeadlessHost::ShowError(const std::string& message, const std::string& file) {
    if (!quiet_) std::fprintf(stderr, "%s\n", ErrorLine(title_, message, file).c_str());
    errors_.push_back(WithFullStop(message));
}

void HeadlessHost::Halt(const std::string& message) {
    ShowError(message);
    if (exit_) exit_(1);
    std::exit(1);
}

std::uint64_t HeadlessHost::RunIdleEvents(std::uint64_t events, const IdleHandler& onIdle) {
    std::uint64_t ran = 0;
    while (ran < events && !closed_ && !pause_.Paused()) {
        ++ran;
        ++idleEvents_;
        try {
            onIdle();
        } catch (const std::exception& e) {
            // The loop reports and goes on, as the real one does once its
            // error box is closed.
            ShowError(e.what(), FileOf(e));
        }
    }
    return ran;
}

void HeadlessHost::Run(const IdleHandler& onIdle) { RunIdleEvents(budget_, onIdle); }

HRESULT HeadlessHost::DirectSoundCreate(const GUID* guid, IDirectSound** out, IUnknown* outer) {
    if (!audio_) return DSERR_NODRIVER;
    return audio_(guid, out, outer);
}

}  // namespace plat
