#include "tools/sim/sim.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>

#include "game/form.h"
#include "platform/host/headless_host.h"
#include "tools/sim/gif_writer.h"
#include "tools/sim/png_writer.h"

namespace sim {

const char* const kUsage =
    "usage: pikotama-sim --dir DIR [--seed N] [--frames N] [--keys FILE]\n"
    "                    [--trace FILE] [--full] [--png FILE] [--rgb FILE]\n"
    "                    [--gif FILE [--gif-every N]]\n";

namespace {

template <typename T>
bool ParseNumber(const std::string& text, T& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return !text.empty() && ec == std::errc() && p == end;
}

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

}  // namespace

std::optional<Options> ParseArgs(const std::vector<std::string>& args, std::string& error) {
    Options o;
    bool haveDir = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--dir") {
            if (!value(o.dir)) return std::nullopt;
            haveDir = true;
        } else if (a == "--seed") {
            if (!value(v)) return std::nullopt;
            if (!ParseNumber(v, o.seed)) {
                error = "--seed must be an unsigned 32-bit number: " + v;
                return std::nullopt;
            }
        } else if (a == "--frames") {
            if (!value(v)) return std::nullopt;
            if (!ParseNumber(v, o.frames)) {
                error = "--frames must be a number of frames: " + v;
                return std::nullopt;
            }
        } else if (a == "--keys") {
            if (!value(o.keysFile)) return std::nullopt;
        } else if (a == "--trace") {
            if (!value(o.traceFile)) return std::nullopt;
        } else if (a == "--png") {
            if (!value(o.pngFile)) return std::nullopt;
        } else if (a == "--rgb") {
            if (!value(o.rgbFile)) return std::nullopt;
        } else if (a == "--gif") {
            if (!value(o.gifFile)) return std::nullopt;
        } else if (a == "--gif-every") {
            if (!value(v)) return std::nullopt;
            if (!ParseNumber(v, o.gifEvery) || o.gifEvery < 1 || o.gifEvery > 1000) {
                error = "--gif-every must be a number of frames from 1 to 1000: " + v;
                return std::nullopt;
            }
        } else if (a == "--full") {
            o.full = true;
        } else {
            error = "unknown argument: " + a;
            return std::nullopt;
        }
    }
    if (!haveDir) {
        error = "--dir is required";
        return std::nullopt;
    }
    return o;
}

std::optional<std::vector<KeyRule>> ParseKeys(const std::string& text, std::string& error) {
    std::vector<KeyRule> rules;
    std::istringstream in(text);
    std::string line;
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        const auto fail = [&](const std::string& why) {
            error = "keys line " + std::to_string(lineNo) + ": " + why + ": " + line;
            return std::nullopt;
        };
        const auto space = line.find_first_of(" \t");
        if (space == std::string::npos) return fail("expected 'A[-B] KEYS'");
        const std::string range = line.substr(0, space);
        const std::string keys = Trim(line.substr(space));
        KeyRule rule;
        const auto dash = range.find('-');
        if (!ParseNumber(range.substr(0, dash), rule.first)) return fail("bad frame number");
        rule.last = rule.first;
        if (dash != std::string::npos && !ParseNumber(range.substr(dash + 1), rule.last))
            return fail("bad frame number");
        if (rule.last < rule.first) return fail("range ends before it starts");
        if (keys != "none") {
            std::istringstream names(keys);
            std::string name;
            while (std::getline(names, name, ',')) {
                name = Trim(name);
                if (name == "left")
                    rule.keys |= plat::HeadlessHost::kKeyLeft;
                else if (name == "right")
                    rule.keys |= plat::HeadlessHost::kKeyRight;
                else if (name == "up")
                    rule.keys |= plat::HeadlessHost::kKeyUp;
                else if (name == "down")
                    rule.keys |= plat::HeadlessHost::kKeyDown;
                else if (name == "space")
                    rule.keys |= plat::HeadlessHost::kKeySpace;
                else
                    return fail("unknown key '" + name + "'");
            }
        }
        rules.push_back(rule);
    }
    return rules;
}

std::uint8_t KeysAt(const std::vector<KeyRule>& rules, std::uint64_t frame) {
    for (auto it = rules.rbegin(); it != rules.rend(); ++it)
        if (frame >= it->first && frame <= it->last) return it->keys;
    return 0;
}

namespace {

void WriteTrace(std::FILE* f, std::uint64_t frame, const game::TForm1& form, const std::vector<int>& cues,
                bool full) {
    const game::GameState& s = form.State();
    std::fprintf(f,
                 "{\"frame\":%llu,\"TitleMode\":%s,\"GameOverMode\":%s,\"TitleVariant\":%d,\"HighScore\":%d,"
                 "\"HP\":%d,\"Score\":%d,\"FrameCount\":%d,\"PlayerX\":%d,\"PlayerY\":%d,\"ObjCursor\":%d,"
                 "\"StarCursor\":%d,\"SparkCursor\":%d,\"Blocks\":[",
                 static_cast<unsigned long long>(frame), s.TitleMode ? "true" : "false",
                 s.GameOverMode ? "true" : "false", s.TitleVariant, s.HighScore, s.HP, s.Score, s.FrameCount,
                 s.PlayerX, s.PlayerY, s.ObjCursor, s.StarCursor, s.SparkCursor);
    for (std::size_t j = 0; j < s.Blocks.size(); ++j) std::fprintf(f, j ? ",%d" : "%d", s.Blocks[j]);
    std::fprintf(f, "],\"rng\":%u,\"cues\":[", form.Rng().seed);
    for (std::size_t j = 0; j < cues.size(); ++j) std::fprintf(f, j ? ",%d" : "%d", cues[j]);
    std::fputc(']', f);
    if (full) {
        std::fputs(",\"Objs\":[", f);
        for (std::size_t j = 0; j < s.Objs.size(); ++j) {
            const auto& o = s.Objs[j];
            std::fprintf(f, "%s[%d,%d,%d,%d,%d]", j ? "," : "", o.X, o.Y, o.Size, o.Speed, o.Kind);
        }
        std::fputs("],\"Stars\":[", f);
        for (std::size_t j = 0; j < s.Stars.size(); ++j) {
            const auto& o = s.Stars[j];
            std::fprintf(f, "%s[%d,%d,%d,%d,%d]", j ? "," : "", o.X, o.Y, o.Size, o.Speed, o.Twinkle);
        }
        std::fputs("],\"Sparks\":[", f);
        for (std::size_t j = 0; j < s.Sparks.size(); ++j) {
            const auto& o = s.Sparks[j];
            std::fprintf(f, "%s[%d,%d,%d,%d,%d,%d]", j ? "," : "", o.X, o.Y, o.Radius, o.DX, o.DY, o.Age);
        }
        std::fputc(']', f);
    }
    std::fputs("}\n", f);
}

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A keys file is a short script; a longer one is no keys file (/dev/zero).
constexpr std::size_t kMaxKeysBytes = std::size_t{1} << 20;

// The whole file; an empty one is an empty script.
bool ReadKeysFile(const std::string& path, std::string& text, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    char block[4096];
    while (in && text.size() <= kMaxKeysBytes) {
        in.read(block, sizeof block);
        text.append(block, std::size_t(in.gcount()));
    }
    if (text.size() > kMaxKeysBytes) {
        error = "keys file larger than 1 MiB";
        return false;
    }
    if (!in.eof()) {
        error = "cannot read keys file";
        return false;
    }
    return true;
}

}  // namespace

bool WriteRgb(const std::string& path, const plat::TBitmap& bmp) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(std::size_t(bmp.Width()) * std::size_t(bmp.Height()) * 3);
    for (int y = 0; y < bmp.Height(); ++y) {
        const std::uint32_t* row = bmp.ScanLine(y);
        for (int x = 0; x < bmp.Width(); ++x)
            rgb.insert(rgb.end(), {std::uint8_t(row[x] >> 16), std::uint8_t(row[x] >> 8), std::uint8_t(row[x])});
    }
    File f(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!f) return false;
    const bool written = std::fwrite(rgb.data(), 1, rgb.size(), f.get()) == rgb.size();
    // The last bytes reach the file only when it is closed.
    return std::fclose(f.release()) == 0 && written;
}

int Run(const Options& o, std::ostream& err) {
    struct stat st {};
    if (::stat(o.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        err << "pikotama-sim: no such folder: " << o.dir << "\n";
        return 2;
    }
    std::vector<KeyRule> rules;
    if (!o.keysFile.empty()) {
        std::string text, error;
        if (!ReadKeysFile(o.keysFile, text, error)) {
            err << "pikotama-sim: " << error << ": " << o.keysFile << "\n";
            return 2;
        }
        auto parsed = ParseKeys(text, error);
        if (!parsed) {
            err << "pikotama-sim: " << o.keysFile << ": " << error << "\n";
            return 2;
        }
        rules = std::move(*parsed);
    }
    if (!o.pngFile.empty() && !PngWriterBuilt()) {
        err << "pikotama-sim: " << o.pngFile << ": PNG pictures are not built into this driver (--rgb is)\n";
        return 2;
    }
    File trace(nullptr, &std::fclose);
    if (!o.traceFile.empty()) {
        trace.reset(std::fopen(o.traceFile.c_str(), "wb"));
        if (!trace) {
            err << "pikotama-sim: cannot create trace file: " << o.traceFile << "\n";
            return 2;
        }
    }

    plat::HeadlessHost host;
    host.SetTitle(game::kAppTitle);
    host.SetExeDir(o.dir);
    host.SetClockSeed(o.seed);
    host.SetQuiet(true);
    const auto report = [&err](const std::string& message, const std::string& file = {}) {
        err << plat::ErrorLine(game::kAppTitle, message, file) << "\n";
    };
    // The sound component's halt ends the game wherever it comes from, a
    // destructor included: the run ends with it, as the game would.
    host.SetExit([&](int code) {
        report(host.Errors().back());
        err.flush();
        std::exit(code);
    });

    std::unique_ptr<game::TForm1> form;
    try {
        form = std::make_unique<game::TForm1>(host);
    } catch (const std::exception& e) {
        report(e.what(), plat::FileOf(e));
        return 1;
    }
    std::vector<int> cues;
    cues.reserve(64);
    form->OnCue = [&cues](int channel) { cues.push_back(channel); };
    GifWriter gif;
    if (!o.gifFile.empty() && !gif.Open(o.gifFile, form->Back().Width(), form->Back().Height())) {
        err << "pikotama-sim: " << o.gifFile << ": " << gif.Error() << "\n";
        return 2;
    }
    std::uint64_t gifFrames = 0;

    for (std::uint64_t frame = 0; frame < o.frames; ++frame) {
        host.SetKeys(KeysAt(rules, frame));
        host.SetTime(std::uint32_t((frame + 1) * game::kFrameInterval));
        cues.clear();
        try {
            form->AEIdle();
        } catch (const std::exception& e) {
            report(e.what(), plat::FileOf(e));  // as the message loop does: show it, go on
        }
        if (trace) WriteTrace(trace.get(), frame, *form, cues, o.full);
        if (!o.gifFile.empty() && frame % std::uint64_t(o.gifEvery) == 0)
            gif.Add(form->Back(), GifDelay(gifFrames++, o.gifEvery, int(game::kFrameInterval)));
    }
    if (!o.gifFile.empty() && !gif.Close()) {
        err << "pikotama-sim: " << o.gifFile << ": " << gif.Error() << "\n";
        return 2;
    }
    if (trace && std::fclose(trace.release()) != 0) {
        err << "pikotama-sim: cannot write trace file: " << o.traceFile << "\n";
        return 2;
    }
    if (!o.pngFile.empty() && !WritePng(o.pngFile, form->Back())) {
        err << "pikotama-sim: cannot write " << o.pngFile << "\n";
        return 2;
    }
    if (!o.rgbFile.empty() && !WriteRgb(o.rgbFile, form->Back())) {
        err << "pikotama-sim: cannot write " << o.rgbFile << "\n";
        return 2;
    }
    return 0;
}

}  // namespace sim
