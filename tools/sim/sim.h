// The replay driver: the real game on a headless host with a scripted
// keyboard, a clock that makes every idle event one frame, a fixed seed and a
// silent sound device.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "runtime/image/bitmap.h"

namespace sim {

struct KeyRule {
    std::uint64_t first = 0, last = 0;  // inclusive frame range
    std::uint8_t keys = 0;              // HeadlessHost::kKey* bits
};

struct Options {
    std::string dir;
    std::uint32_t seed = 1;
    std::uint64_t frames = 1000;
    std::string keysFile;
    std::string traceFile;
    bool full = false;
    std::string pngFile;
    std::string rgbFile;
    std::string gifFile;
    int gifEvery = 2;  // every Nth frame goes into the GIF
};

// Parses the command line; on failure returns nothing and sets `error` to a
// one-line description.
std::optional<Options> ParseArgs(const std::vector<std::string>& args, std::string& error);

// Parses a keys file's text ("A[-B] KEYS" a line; '#' comments, blank lines).
std::optional<std::vector<KeyRule>> ParseKeys(const std::string& text, std::string& error);

// The keys held in `frame`: the last rule that covers it, none otherwise.
std::uint8_t KeysAt(const std::vector<KeyRule>& rules, std::uint64_t frame);

extern const char* const kUsage;

// The bitmap's pixels as they are, 8-bit red, green, blue, row after row from
// the top: frames compared byte for byte, in every build (the wasm build has
// no PNG). Returns false when the file cannot be written.
bool WriteRgb(const std::string& path, const plat::TBitmap& bmp);

// Runs the game as the options say. Returns the process exit code: 0, 1 for a
// start-up error the game would show in its error box, 2 for bad input.
// Errors go to `err`. A halt of the sound component (a sound device call
// that failed) is printed there too and ends the process with exit code 1.
int Run(const Options& options, std::ostream& err);

}  // namespace sim
