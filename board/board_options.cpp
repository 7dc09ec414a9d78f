#include "board/board_options.h"

#include "board/command_line.h"

namespace board {

const char* const kUsage =
    "usage: pikotama-board [options]  (pikotama-board --help lists them)\n"
    "       pikotama-board review [--database URL] [approve ID | reject ID --reason TEXT | remove ID --reason "
    "TEXT]\n";

// The command line alone; command_line.h reads the environment too.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
    CommandLine parsed = ParseCommandLine(args, nullptr);
    if (!parsed.options) error = parsed.exitCode ? parsed.err : parsed.out;
    return std::move(parsed.options);
}

}  // namespace board
