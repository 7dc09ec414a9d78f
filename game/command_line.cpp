#include "game/command_line.h"

#include <span>
#include <string>
#include <string_view>

#include "platform/host/input_map.h"

namespace game {
namespace {

constexpr std::string_view kUsage = "Usage: pikotama [--help | --version | [--watch] FILE.pkr]\n";

constexpr std::string_view kAbout =
    "\n"
    "ピコタマ: a small arcade game. Dodge the enemies, catch the medicine, and\n"
    "catch a weapon to raise a barrier. The best score is kept between games.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and exit\n"
    "      --watch FILE  watch the replay FILE (a .pkr file) instead of playing;\n"
    "                    a .pkr file alone (dropped on the game) is watched too\n";

// What each command does, as the help says it.
std::string_view WhatItDoes(plat::Command command) {
    switch (command) {
        case plat::Command::Left: return "move left";
        case plat::Command::Right: return "move right";
        case plat::Command::Up: return "move up";
        case plat::Command::Down: return "move down";
        case plat::Command::Space: return "start a game; after one, play again";
        case plat::Command::Pause: return "pause or go on";
        case plat::Command::Mute: return "sound off or on";
        case plat::Command::ZoomOut: return "a smaller window";
        case plat::Command::ZoomIn: return "a larger window";
        case plat::Command::FullScreen: return "full screen or back";
        case plat::Command::PlayAgain: return "play again, after a game";
        case plat::Command::FastForward: return "a replay four times as fast (held)";
        case plat::Command::WatchBest: return "watch the best game (title screen)";
        case plat::Command::StopWatching: return "stop watching a replay";
    }
    return "";
}

constexpr std::size_t kNamesWidth = 36;

// One line per command a device reaches, its inputs in the table's order:
// the help is the input map itself, so it can never leave a binding out.
void WriteDevice(std::ostream& out, std::string_view title, plat::Device device) {
    const std::span<const plat::Binding> bindings = plat::Bindings();
    out << "\n" << title << ":\n";
    bool done[plat::kCommandCount] = {};
    for (const plat::Binding& first : bindings) {
        if (first.device != device || done[int(first.command)]) continue;
        done[int(first.command)] = true;
        std::string names;
        for (const plat::Binding& b : bindings)
            if (b.device == device && b.command == first.command) names += (names.empty() ? "" : ", ") + std::string(b.name);
        out << "  " << names;
        if (names.size() < kNamesWidth)
            out << std::string(kNamesWidth - names.size(), ' ');
        else
            out << "\n  " << std::string(kNamesWidth, ' ');
        out << "  " << WhatItDoes(first.command) << "\n";
    }
}

void WriteHelp(std::ostream& out) {
    out << kUsage << kAbout;
    WriteDevice(out, "Keyboard", plat::Device::Keyboard);
    WriteDevice(out, "Game controller", plat::Device::Pad);
    WriteDevice(out, "Touch, in the page", plat::Device::Touch);
}

// A replay's name: what a file manager hands over when one is dropped on
// the game or opened with it.
bool IsReplayName(std::string_view arg) {
    constexpr std::string_view kExtension = ".pkr";
    if (arg.size() <= kExtension.size() || arg.front() == '-') return false;
    const std::string_view end = arg.substr(arg.size() - kExtension.size());
    for (std::size_t i = 0; i < end.size(); ++i)
        if (char(end[i] | 0x20) != kExtension[i]) return false;  // any case, as Windows names it
    return true;
}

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
    if (argc == 2 && watchFile && IsReplayName(arg)) {
        *watchFile = argv[1];
        return std::nullopt;
    }
    if (arg == "--help" || arg == "-h") {
        WriteHelp(out);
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
