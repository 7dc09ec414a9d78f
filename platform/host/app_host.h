// The host the game's executable runs on. CMake links exactly one system's
// definition (platform/<system>/app_host_*.cpp): the SDL window on Linux, the
// page in a browser, the Win32 window on Windows.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/host.h"

namespace plat {

std::unique_ptr<Host> MakeAppHost();

// The program's arguments in UTF-8, its own name first. Windows hands main
// its argv in the ANSI code page, where a dropped file's Japanese folder
// name is lost: there they come from the UTF-16 command line instead.
std::vector<std::string> Arguments(int argc, char** argv);

// What the program answers to its arguments (help, version, an unknown one),
// on stdout and stderr; where a program has no console to show them (a
// Windows game started from Explorer or a shortcut), in a message box too,
// titled `title`, an error box for `err`.
void ShowCommandLineText(const std::string& title, const std::string& out, const std::string& err);

// How that text lays out its lists (the keys, the options): in columns of
// spaces for a console's fixed-pitch font, or one item a line ("F11 — full
// screen") where a box's proportional font would leave columns ragged.
enum class TextLayout : std::uint8_t { Columns, Lines };
TextLayout CommandLineLayout();

}  // namespace plat
