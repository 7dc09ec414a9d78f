// The desktop executable's arguments, looked at before any window opens: a
// player asking for help or the version gets an answer instead of a game.
#pragma once
#include <optional>
#include <ostream>
#include <string>

#include "platform/host/app_host.h"

namespace game {

// The exit code when the arguments ask for something other than a game
// (--help or --version: 0, printed on out; anything else: 2, the usage on
// err); nothing when there are none and the game should start. The first
// argument decides. argv[0] is the program's own name and is skipped.
// "--watch FILE" starts the game watching the replay FILE, set in
// `watchFile` (where there is none to set, it is a usage error too); so
// does a sole argument naming a .pkr file, as a file dropped on the game.
// The help's lists are laid out as `layout` says.
std::optional<int> HandleCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                                     std::string* watchFile = nullptr,
                                     plat::TextLayout layout = plat::TextLayout::Columns);

}  // namespace game
