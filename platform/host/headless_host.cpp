/*
 * Stands in for a machine with plain variables, so a run depends only on what its caller sets.
 * HostShell's WaitUntil ends in WaitForClock, which jumps the clock instead of sleeping. Its
 * ShowError reaches Say, which keeps the line even when quiet.
 */
#include "platform/host/headless_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "runtime/exception.h"

namespace plat {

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
    for (const GameKey& key : kGameKeys) SetKey(key.vk, mask & key.bit);
}

void HeadlessHost::ReleaseHeld() { std::fill(std::begin(keys_), std::end(keys_), false); }

void HeadlessHost::CreateForm(const FormDesc& desc) {
    // With false, a later form is accepted too; a bad size throws before any member changes.
    CheckForm(desc, false);
    form_ = desc;
    form_.icon = nullptr;  // the caller's bitmap need not outlive this call
    KeepFrames(desc);
    formCreated_ = true;
    ++formsCreated_;
}

void HeadlessHost::WaitForClock(std::uint32_t due) {
    // The signed difference survives the counter's wrap: due 5 at now_ 0xFFFFFFFB is 10 ms ahead.
    const auto ahead = std::int32_t(due - now_);
    if (ahead <= 0) return;
    now_ = due;
    waited_ += std::uint32_t(ahead);
    ++waits_;
}

void HeadlessHost::Say(const std::string& line) {
    lines_.push_back(line);
    if (!quiet_) HostShell::Say(line);
}

void HeadlessHost::Halt(const std::string& message) {
    ShowError(message);
    if (exit_) exit_(1);
    std::exit(1);
}

HRESULT HeadlessHost::OpenSound(const GUID* guid, IDirectSound** out, IUnknown* outer,
                                std::shared_ptr<audio::Mixer>&, std::string& whyNone) {
    // Set up front; HostShell prints it only when the result is DSERR_NODRIVER.
    whyNone = "none was given";
    if (!audio_) return DSERR_NODRIVER;
    return audio_(guid, out, outer);
}

}  // namespace plat
