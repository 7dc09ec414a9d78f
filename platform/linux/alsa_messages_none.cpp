#include "platform/linux/alsa_messages.h"

namespace plat {

// No ALSA on this system: nothing to silence.
void SilenceAlsaMessages() {}

}  // namespace plat
