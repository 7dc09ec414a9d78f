// The replay driver: the real game on a headless host with a scripted
// keyboard (a keys file) or a replay file's keys, a clock that makes every
// idle event one frame, a fixed seed and a silent sound device. It also
// records the game it runs as a replay file and checks replay files.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "replay/replay_file.h"
#include "runtime/image/bitmap.h"

namespace sim {

struct KeyRule {
    std::uint64_t first = 0, last = 0;  // inclusive frame range
    std::uint8_t keys = 0;              // HeadlessHost::kKey* bits
};

// From this frame on, these keys are held (a step of a key schedule).
struct KeyStep {
    std::uint64_t frame = 0;
    std::uint8_t keys = 0;
    bool operator==(const KeyStep&) const = default;
};

struct Options {
    bool help = false;     // --help: the usage, and nothing run
    bool version = false;  // --version
    std::string dir;
    std::uint32_t seed = 1;
    bool seedGiven = false;
    std::optional<std::string> daily;  // --daily YYYY-MM-DD: that day's game, its seed the day's (read by Run)
    std::uint64_t frames = 1000;
    bool framesGiven = false;  // a replay runs to its end unless --frames says otherwise
    std::string keysFile;
    std::string replayFile;  // its seed, best score and keys instead of --seed and --keys
    std::string recordFile;  // the replay of the game run, written at its first game-over frame
    std::string checkFile;   // only judge this replay
    std::string traceFile;
    bool full = false;
    std::string pngFile;
    std::string rgbFile;
    std::string gifFile;
    int gifEvery = 2;  // every Nth frame goes into the GIF
    bool operator==(const Options&) const = default;
};

// Parses the command line; on failure returns nothing and sets `error` to a
// one-line description. An option's value follows it as the next argument
// or after an '=' in the same one (--seed 4, --seed=4). --help or --version
// answers that alone, once the arguments before it have been read.
std::optional<Options> ParseArgs(const std::vector<std::string>& args, std::string& error);

// Parses a keys file's text ("A[-B] KEYS" a line; '#' comments, blank lines).
std::optional<std::vector<KeyRule>> ParseKeys(const std::string& text, std::string& error);

// The keys held in `frame`: the last rule that covers it, none otherwise.
// Scans every rule: the definition, for tests; a run uses KeySchedule.
std::uint8_t KeysAt(const std::vector<KeyRule>& rules, std::uint64_t frame);

// The same rules as the frames where the held keys change, in frame order:
// what KeysAt answers, computed once in O(n log n).
std::vector<KeyStep> KeySteps(const std::vector<KeyRule>& rules);

// The keys held in each frame of a run, from its steps, in O(1) amortised
// for increasing frames (any order works, only slower).
class KeySchedule {
public:
    explicit KeySchedule(std::vector<KeyStep> steps = {}) : steps_(std::move(steps)) {}
    KeySchedule(const KeySchedule&) = delete;  // the cursor points into steps_
    KeySchedule& operator=(const KeySchedule&) = delete;
    std::uint8_t KeysAt(std::uint64_t frame) { return cursor_.KeysAt(frame); }

private:
    std::vector<KeyStep> steps_;
    replay::ChangeCursor<KeyStep> cursor_{steps_};
};

extern const char* const kUsage;

// The program: the arguments (without the program's name) parsed and run.
// --help prints the usage and --version the version on `out` and exit 0; a
// usage error prints both the error and the usage on `err` and exits 2.
int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The bitmap's pixels as they are, 8-bit red, green, blue, row after row from
// the top: frames compared byte for byte, in every build (the wasm build has
// no PNG). Returns false when the file cannot be written.
bool WriteRgb(const std::string& path, const plat::TBitmap& bmp);

// Runs the game as the options say. Returns the process exit code: 0, 1 for a
// start-up error the game would show in its error box (or a replay --check
// refuses), 2 for bad input. The verdict of --check goes to `out`, errors to
// `err`. A halt of the sound component (a sound device call that failed) is
// printed there too and ends the process with exit code 1.
int Run(const Options& options, std::ostream& out, std::ostream& err);
// The same with `out` the standard output.
int Run(const Options& options, std::ostream& err);

}  // namespace sim
