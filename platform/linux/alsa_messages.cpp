#include "platform/linux/alsa_messages.h"

#include <alsa/asoundlib.h>

namespace plat {
namespace {

void Discard(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

// The handler belongs to the one libasound in the process: the one this
// file links and the one SDL opens by name are the same library.
void SilenceAlsaMessages() { snd_lib_error_set_handler(&Discard); }

}  // namespace plat
