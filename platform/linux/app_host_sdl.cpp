#include "platform/host/app_host.h"
#include "platform/linux/sdl_host.h"

namespace plat {

std::unique_ptr<Host> MakeAppHost() { return std::make_unique<SdlHost>(); }

}  // namespace plat
