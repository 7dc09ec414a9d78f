// The host the game's executable runs on. CMake links exactly one backend's
// definition: SdlHost on the desktop, WebHost in a page.
#pragma once
#include <memory>

#include "platform/host/host.h"

namespace plat {

std::unique_ptr<Host> MakeAppHost();

}  // namespace plat
