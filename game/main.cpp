// Program entry on every host: the arguments (help, version), the host CMake
// chose, then the game.
#include <iostream>

#include "game/command_line.h"
#include "game/run_game.h"
#include "platform/host/app_host.h"

int main(int argc, char** argv) {
    if (const auto code = game::HandleCommandLine(argc, argv, std::cout, std::cerr)) return *code;
    return game::RunGame(*plat::MakeAppHost());
}
