#include "game/command_line.h"

#include <string_view>

namespace game {
namespace {

constexpr std::string_view kUsage = "Usage: pikotama [--help | --version]\n";

constexpr std::string_view kHelp =
    "\n"
    "ピコタマ: a small arcade game. Dodge the enemies, catch the medicine, and\n"
    "catch a weapon to raise a barrier. Space starts a game; the arrow keys or a\n"
    "game controller move. The best score is kept between games (see pikotama(6)).\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and exit\n"
    "      --watch FILE  watch the replay FILE (a .pkr file) instead of playing\n";

}  // namespace

std::optional<int> HandleCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                                     std::string* watchFile) {
    if (argc < 2) return std::nullopt;
    const std::string_view arg = argv[1];
    if (arg == "--watch" && watchFile) {
        if (argc == 3 && *argv[2]) {
            *watchFile = argv[2];
            return std::nullopt;
        }
        err << "pikotama: --watch takes one replay file\n" << kUsage;
        return 2;
    }
    if (arg == "--help" || arg == "-h") {
        out << kUsage << kHelp;
        return 0;
    }
    if (arg == "--version") {
        out << "pikotama " PIKOTAMA_VERSION "\n";
        return 0;
    }
    err << "pikotama: unknown argument '" << arg << "'\n" << kUsage;
    return 2;
}

}  // namespace game
