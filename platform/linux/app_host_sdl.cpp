#include "platform/host/app_host.h"

#include <cstdio>

#include "platform/linux/sdl_host.h"

namespace plat {

std::unique_ptr<Host> MakeAppHost() { return std::make_unique<SdlHost>(); }

std::vector<std::string> Arguments(int argc, char** argv) { return {argv, argv + argc}; }

void ShowCommandLineText(const std::string&, const std::string& out, const std::string& err) {
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
}

TextLayout CommandLineLayout() { return TextLayout::Columns; }

}  // namespace plat
