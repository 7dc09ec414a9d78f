// ALSA writes its own diagnostics to stderr: on a machine without a sound
// card, eight lines about card 0 before the open fails. The failure itself
// reaches SDL's error string, which is what the caller reports, so the
// library's lines only bury that one line.
#pragma once

namespace plat {

// Drops ALSA's diagnostics for the rest of the process. Call before SDL
// starts its audio subsystem (and with it, ALSA's threads). Does nothing
// where SDL is built without ALSA.
void SilenceAlsaMessages();

}  // namespace plat
