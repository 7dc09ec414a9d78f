#include "platform/host/app_host.h"
#include "platform/windows/win32_host.h"

namespace plat {

std::unique_ptr<Host> MakeAppHost() { return std::make_unique<Win32Host>(); }

}  // namespace plat
