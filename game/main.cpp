// Program entry on every host: the arguments (help, version), the host CMake
// chose, then the game.
#include <sstream>

#include "game/command_line.h"
#include "game/form.h"
#include "game/run_game.h"
#include "platform/host/app_host.h"

int main(int argc, char** argv) {
    std::ostringstream out, err;
    if (const auto code = game::HandleCommandLine(argc, argv, out, err)) {
        plat::ShowCommandLineText(game::kAppTitle, out.str(), err.str());
        return *code;
    }
    return game::RunGame(*plat::MakeAppHost());
}
