/*
 * Makes the program's host an SdlHost, owned by the caller.
 */
#include "platform/host/app_host.h"
#include "platform/host/sdl_host.h"

namespace plat {

std::unique_ptr<Host> MakeAppHost() { return std::make_unique<SdlHost>(); }

}  // namespace plat
