// Program entry on every host: the arguments (help, version, a replay to
// watch), the host CMake chose, then the game.
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game/command_line.h"
#include "game/form.h"
#include "game/run_game.h"
#include "platform/host/app_host.h"
#include "platform/host/kept_replay.h"
#include "platform/storage/file_store.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args = plat::Arguments(argc, argv);
    std::vector<const char*> argp;
    for (const std::string& arg : args) argp.push_back(arg.c_str());
    std::string watchFile;
    std::ostringstream out, err;
    if (const auto code = game::HandleCommandLine(int(argp.size()), argp.data(), out, err, &watchFile,
                                                  plat::CommandLineLayout())) {
        plat::ShowCommandLineText(game::kAppTitle, out.str(), err.str());
        return *code;
    }
    const std::unique_ptr<plat::Host> host = plat::MakeAppHost();
    if (!watchFile.empty()) {
        plat::FileStore file(watchFile);
        std::string error;
        std::optional<replay::Replay> r = plat::LoadReplay(file, error);
        if (!r) {
            host->SetTitle(game::kAppTitle);
            host->ShowStartupError("The replay cannot be watched: " + error);
            return 1;
        }
        host->Watch(std::move(*r));
    }
    return game::RunGame(*host);
}
