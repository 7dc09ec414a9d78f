/*
 * Makes the web page's host, handed over as a plain Host.
 */
#include "platform/host/app_host.h"
#include "platform/web/web_host.h"

namespace plat {

std::unique_ptr<Host> MakeAppHost() { return std::make_unique<WebHost>(); }

}  // namespace plat
