// The host the game's executable runs on. CMake links exactly one system's
// definition (platform/<system>/app_host_*.cpp): the SDL window on Linux, the
// page in a browser, the Win32 window on Windows.
#pragma once
#include <memory>

#include "platform/host/host.h"

namespace plat {

std::unique_ptr<Host> MakeAppHost();

}  // namespace plat
