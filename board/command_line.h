// pikotama-board's command line as people expect one: --help and --version,
// "--opt value" and "--opt=value", each option also from the environment
// (PIKOTAMA_BOARD_<OPTION>; the command line wins). A first word that is not
// an option names a subcommand, which main dispatches before any of this.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_options.h"

namespace board {

// What a command line asks for: to serve with `options`, or to exit with
// `exitCode` once `out` (on stdout) and `err` (on stderr) are written.
struct CommandLine {
    std::optional<Options> options;
    int exitCode = 0;
    std::string out, err;
};

// An environment variable's value, nothing when unset.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;
// The process's own.
Environment ProcessEnvironment();

// "--read-database" -> "PIKOTAMA_BOARD_READ_DATABASE".
std::string EnvironmentName(std::string_view option);

// `args` without the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const Environment& env);

// The subcommand `args` name ("review"): their first word when it is not an
// option. Nothing for a plain server's command line.
std::optional<std::string> SubcommandOf(const std::vector<std::string>& args);

}  // namespace board
