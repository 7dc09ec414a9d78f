/*
 * Makes the program's host a Win32Host, owned by the caller.
 */
#include "platform/host/app_host.h"
#include "platform/host/win32_host.h"

namespace plat {

std::unique_ptr<Host> MakeAppHost() { return std::make_unique<Win32Host>(); }

}  // namespace plat
