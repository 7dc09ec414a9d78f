// The program's course on any host: the application title, the one form,
// the window icon, the message loop, the form's end.
#pragma once
#include "platform/host/host.h"

namespace game {

// Returns the program's exit code: 1 when the form could not be created (the
// error shown, nothing written), 0 when the window was closed. The player may
// play again from the game-over screen: a new run, the form made anew. The
// host hears what each run shows (Host::Progress): it records the game, or
// watches one. In a page the
// loop outlives this call (Run does not return there) and so does the form.
int RunGame(plat::Host& host);

}  // namespace game
