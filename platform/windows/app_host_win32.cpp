#include "platform/host/app_host.h"

#include <cstdio>

#include "platform/windows/win32_host.h"
#include "platform/windows/win32_strings.h"

// After the game's headers, whose names its macros (RGB) would take;
// windows.h before the headers that build on it (a block of its own, so the
// formatter keeps the order).
#include <windows.h>

#include <shellapi.h>

namespace plat {

std::unique_ptr<Host> MakeAppHost() { return std::make_unique<Win32Host>(); }

std::vector<std::string> Arguments(int argc, char** argv) {
    int count = 0;
    // The wide command line keeps characters that argv, in the ANSI code page, can lose; argv
    // serves only when this parse fails.
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide) return {argv, argv + argc};
    std::vector<std::string> args;
    args.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) args.push_back(Narrow(wide[i]));
    ::LocalFree(wide);
    return args;
}

void ShowCommandLineText(const std::string& title, const std::string& out, const std::string& err) {
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    // When both texts are given the box shows only err, so out is then seen on stdout alone.
    const std::string& text = err.empty() ? out : err;
    ::MessageBoxW(nullptr, Widen(text).c_str(), Widen(title).c_str(),
                  MB_OK | (err.empty() ? MB_ICONINFORMATION : MB_ICONERROR) | MB_SETFOREGROUND);
}

// The box is what the player reads.
TextLayout CommandLineLayout() { return TextLayout::Lines; }

}  // namespace plat
