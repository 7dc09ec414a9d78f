// The replay driver: its command line, its keys files, its exit codes, and
// the recorded games that pin every rule and every draw of the generator.
#include "tools/sim/png_writer.h"
#include "tools/sim/sim.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string_view>

#include "platform/host/headless_host.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A game folder with the real dat/ of the repository and a fresh sav.dat.
class SimFolder {
public:
    SimFolder() {
        static int n = 0;
        dir_ =
            fs::temp_directory_path() / ("pikotama-sim-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "dat");
        for (const auto& f : fs::directory_iterator(fs::path(PIKOTAMA_SOURCE_DIR) / "dat"))
            if (f.is_regular_file()) fs::copy_file(f.path(), dir_ / "dat" / f.path().filename());
        std::ofstream(dir_ / "sav.dat", std::ios::binary) << "0\r\n";
    }
    ~SimFolder() { fs::remove_all(dir_); }
    const fs::path& path() const { return dir_; }

private:
    fs::path dir_;
};

TEST(SimArgs, ParsesTheCommandLine) {
    std::string error;
    auto o = sim::ParseArgs({"--dir", "d", "--seed", "4294967295", "--frames", "5", "--keys", "k", "--trace", "t",
                             "--full", "--png", "p", "--rgb", "r"},
                            error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->dir, "d");
    EXPECT_EQ(o->seed, 4294967295u);
    EXPECT_EQ(o->frames, 5u);
    EXPECT_EQ(o->keysFile, "k");
    EXPECT_EQ(o->traceFile, "t");
    EXPECT_TRUE(o->full);
    EXPECT_EQ(o->pngFile, "p");
    EXPECT_EQ(o->rgbFile, "r");

    o = sim::ParseArgs({"--dir", "d"}, error);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->seed, 1u);
    EXPECT_EQ(o->frames, 1000u);

    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{},
                                               {"--seed", "1"},
                                               {"--dir"},
                                               {"--dir", "d", "--seed", "4294967296"},
                                               {"--dir", "d", "--seed", "-1"},
                                               {"--dir", "d", "--frames", "ten"},
                                               {"--dir", "d", "--bogus"},
                                               {"--dir", "d", "--png"}}) {
        error.clear();
        EXPECT_FALSE(sim::ParseArgs(bad, error)) << testing::PrintToString(bad);
        EXPECT_FALSE(error.empty());
    }
}

TEST(SimArgs, ReplaysComeWithTheirOwnSeedAndKeys) {
    std::string error;
    auto o = sim::ParseArgs({"--dir", "d", "--replay", "r.pkr", "--record", "o.pkr", "--trace", "t"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->replayFile, "r.pkr");
    EXPECT_EQ(o->recordFile, "o.pkr");
    EXPECT_FALSE(o->framesGiven);
    o = sim::ParseArgs({"--dir", "d", "--check", "r.pkr", "--frames", "9"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->checkFile, "r.pkr");
    EXPECT_TRUE(o->framesGiven);

    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"--dir", "d", "--replay", "r", "--seed", "1"},
                                               {"--dir", "d", "--replay", "r", "--keys", "k"},
                                               {"--dir", "d", "--check", "r", "--trace", "t"},
                                               {"--dir", "d", "--check", "r", "--replay", "r"},
                                               {"--dir", "d", "--daily", "2027-01-04", "--seed", "1"},
                                               {"--dir", "d", "--daily", "2027-01-04", "--replay", "r"},
                                               {"--dir", "d", "--check", "r", "--daily", "2027-01-04"},
                                               {"--dir", "d", "--record"}}) {
        error.clear();
        EXPECT_FALSE(sim::ParseArgs(bad, error)) << testing::PrintToString(bad);
        EXPECT_FALSE(error.empty());
    }
}

// Every option with a value takes it as the next argument or after '=', and
// both spellings give the same options; '=' only splits a long option.
TEST(SimArgs, TakesAValueAfterASpaceOrAnEqualsSign) {
    struct Case {
        std::vector<std::string> spaced, joined;
    };
    const Case cases[] = {
        {{"--dir", "d"}, {"--dir=d"}},
        {{"--dir", "d", "--seed", "4294967295", "--frames", "5"}, {"--dir=d", "--seed=4294967295", "--frames=5"}},
        {{"--dir", "d", "--keys", "k", "--trace", "t", "--full"}, {"--dir=d", "--keys=k", "--trace=t", "--full"}},
        {{"--dir", "d", "--png", "p", "--rgb", "r", "--gif", "g", "--gif-every", "3"},
         {"--dir=d", "--png=p", "--rgb=r", "--gif=g", "--gif-every=3"}},
        {{"--dir", "d", "--replay", "r.pkr", "--record", "o.pkr"},
         {"--dir=d", "--replay=r.pkr", "--record=o.pkr"}},
        {{"--dir", "d", "--check", "r.pkr", "--frames", "9"}, {"--dir", "d", "--check=r.pkr", "--frames=9"}},
        // Only the first '=' splits; the value keeps the rest, and a value
        // that looks like an option is still the value.
        {{"--dir", "a=b", "--trace", "--png"}, {"--dir=a=b", "--trace=--png"}},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto spaced = sim::ParseArgs(c.spaced, error);
        ASSERT_TRUE(spaced) << testing::PrintToString(c.spaced) << ": " << error;
        const auto joined = sim::ParseArgs(c.joined, error);
        ASSERT_TRUE(joined) << testing::PrintToString(c.joined) << ": " << error;
        EXPECT_TRUE(*spaced == *joined) << testing::PrintToString(c.joined);
    }
    std::string error;
    auto o = sim::ParseArgs({"--dir=a=b", "--trace=--png"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->dir, "a=b");
    EXPECT_EQ(o->traceFile, "--png");
    EXPECT_TRUE(o->pngFile.empty());

    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"--dir=d", "--seed="},       // an empty number
                                               {"--dir=d", "--frames=ten"},  // checked as the spaced form is
                                               {"--dir=d", "--gif=g", "--gif-every=0"},
                                               {"--dir=d", "--full=1"},  // a switch takes no value
                                               {"--dir=d", "--help=1"},
                                               {"--dir=d", "--bogus=1"},
                                               {"-dir=d"},       // one dash: no option
                                               {"--seed=1"}}) {  // --dir is still required
        error.clear();
        EXPECT_FALSE(sim::ParseArgs(bad, error)) << testing::PrintToString(bad);
        EXPECT_FALSE(error.empty());
    }
    sim::ParseArgs({"--dir=d", "--bogus=1"}, error);
    EXPECT_EQ(error, "unknown argument: --bogus=1");
}

// --help and --version answer on stdout and exit 0 without --dir; a usage
// error goes to stderr with the usage and exits 2.
TEST(SimMain, AnswersHelpAndVersionOnStdout) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string outStarts, errStarts;
    };
    const Case cases[] = {
        {{"--help"}, 0, "usage: pikotama-sim", ""},
        {{"--dir", "d", "--help"}, 0, "usage: pikotama-sim", ""},
        {{"--version"}, 0, "pikotama-sim 1.", ""},
        {{"--frames=5", "--version"}, 0, "pikotama-sim 1.", ""},
        // What comes before it is read first: a bad option is still an error.
        {{"--bogus", "--help"}, 2, "", "pikotama-sim: unknown argument: --bogus\nusage: pikotama-sim"},
        {{}, 2, "", "pikotama-sim: --dir is required\nusage: pikotama-sim"},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(sim::Main(c.args, out, err), c.code) << testing::PrintToString(c.args);
        EXPECT_EQ(out.str().rfind(c.outStarts, 0), 0u) << testing::PrintToString(c.args) << ": " << out.str();
        EXPECT_EQ(err.str().rfind(c.errStarts, 0), 0u) << testing::PrintToString(c.args) << ": " << err.str();
        if (c.outStarts.empty()) {
            EXPECT_EQ(out.str(), "");
        }
        if (c.errStarts.empty()) {
            EXPECT_EQ(err.str(), "");
        }
    }
    std::ostringstream out, err;
    sim::Main({"--help"}, out, err);
    EXPECT_EQ(out.str(), sim::kUsage);
}

// The schedule a run uses answers what the rules say, frame for frame.
TEST(SimKeys, TheScheduleAnswersAsTheRulesDo) {
    using Rules = std::vector<sim::KeyRule>;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::vector<Rules> tables = {
        {},
        {{0, 9, 1}, {5, 5, 0}, {7, 8, 18}},
        {{3, 3, 16}, {3, 3, 16}, {4, 6, 16}},      // steps only where the keys change
        {{10, kMax, 2}, {0, 20, 4}, {15, 15, 0}},  // to the end of time
        {{5, 10, 1}, {0, 100, 2}},                 // a later rule hides an earlier one
    };
    std::uint32_t s = 1;
    const auto next = [&s](std::uint32_t n) { return ((s = s * 1103515245u + 12345u) >> 8) % n; };
    for (int t = 0; t < 50; ++t) {
        Rules rules;
        for (int i = int(next(12)); i > 0; --i) {
            const std::uint64_t first = next(60);
            rules.push_back({first, first + next(30), std::uint8_t(next(32))});
        }
        tables.push_back(rules);
    }
    for (const Rules& rules : tables) {
        sim::KeySchedule schedule(sim::KeySteps(rules));
        for (std::uint64_t frame = 0; frame < 120; ++frame)
            ASSERT_EQ(schedule.KeysAt(frame), sim::KeysAt(rules, frame))
                << "frame " << frame << " of " << testing::PrintToString(rules.size()) << " rules";
        EXPECT_EQ(schedule.KeysAt(kMax), sim::KeysAt(rules, kMax));
        EXPECT_EQ(schedule.KeysAt(3), sim::KeysAt(rules, 3)) << "asked again about an earlier frame";
    }
    const std::vector<sim::KeyStep> steps = sim::KeySteps({{3, 3, 16}, {3, 3, 16}, {4, 6, 16}, {9, 9, 0}});
    EXPECT_EQ(steps, (std::vector<sim::KeyStep>{{3, 16}, {7, 0}}));
}

TEST(SimKeys, LaterLinesOverrideEarlierOnes) {
    std::string error;
    const auto rules = sim::ParseKeys("# a comment\n\n0-9 left,up\n5 none\r\n7-8 space , right\n", error);
    ASSERT_TRUE(rules) << error;
    using H = plat::HeadlessHost;
    EXPECT_EQ(sim::KeysAt(*rules, 0), H::kKeyLeft | H::kKeyUp);
    EXPECT_EQ(sim::KeysAt(*rules, 5), 0);
    EXPECT_EQ(sim::KeysAt(*rules, 7), H::kKeySpace | H::kKeyRight);
    EXPECT_EQ(sim::KeysAt(*rules, 9), H::kKeyLeft | H::kKeyUp);
    EXPECT_EQ(sim::KeysAt(*rules, 10), 0) << "no rule: no key";

    for (const char* bad : {"5", "x left", "5-3 left", "1 jump", "1-x up", "-1 up"}) {
        error.clear();
        EXPECT_FALSE(sim::ParseKeys(bad, error)) << bad;
        EXPECT_NE(error.find("line 1"), std::string::npos) << error;
    }
}

TEST(SimRun, ExitCodesNameTheProblem) {
    SimFolder folder;
    std::ostringstream err;
    sim::Options o;
    o.dir = (folder.path() / "missing").string();
    EXPECT_EQ(sim::Run(o, err), 2);
    EXPECT_NE(err.str().find("no such folder"), std::string::npos);

    o.dir = folder.path().string();
    o.keysFile = (folder.path() / "nokeys").string();
    err.str("");
    EXPECT_EQ(sim::Run(o, err), 2);
    EXPECT_NE(err.str().find("keys file"), std::string::npos);

    // An empty keys file is an empty script; an endless one is refused.
    o.frames = 2;
    o.keysFile = (folder.path() / "empty").string();
    std::ofstream(o.keysFile).close();
    err.str("");
    EXPECT_EQ(sim::Run(o, err), 0) << err.str();
    o.keysFile = (folder.path() / "huge").string();
    std::ofstream(o.keysFile) << std::string((1 << 20) + 1, '\n');
    EXPECT_EQ(sim::Run(o, err), 2);
    EXPECT_NE(err.str().find("keys file larger than 1 MiB: " + o.keysFile), std::string::npos) << err.str();

    o.keysFile.clear();
    fs::remove(folder.path() / "dat/my.bmp");
    err.str("");
    EXPECT_EQ(sim::Run(o, err), 1);
    EXPECT_EQ(err.str(), "ぴこたま: ファイル " + (folder.path() / "dat/my.bmp").string() + " は開けません.\n");
}

// A FIFO would block the driver until something writes to it; a folder or
// a device is no file to read either.
TEST(SimRun, RefusesAKeysOrReplayFileThatIsNoRegularFile) {
    SimFolder folder;
    const fs::path fifo = folder.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo.string(), folder.path().string(), std::string("/dev/zero")}) {
        for (const bool asReplay : {false, true}) {
            sim::Options o;
            o.dir = folder.path().string();
            o.frames = 2;
            (asReplay ? o.replayFile : o.keysFile) = path;
            std::ostringstream err;
            EXPECT_EQ(sim::Run(o, err), 2) << path;
            EXPECT_EQ(err.str(), std::string("pikotama-sim: ") + (asReplay ? "replay" : "keys") +
                                     " file is not a regular file: " + path + "\n");
        }
    }
}

TEST(SimRun, AnUnreadableScoreFileEndsTheRunAtStartUp) {
    SimFolder folder;
    fs::remove(folder.path() / "sav.dat");
    fs::create_directory(folder.path() / "sav.dat");  // a folder, not a score file
    std::ostringstream err;
    sim::Options o;
    o.dir = folder.path().string();
    o.frames = 3;
    EXPECT_EQ(sim::Run(o, err), 1);
    EXPECT_NE(err.str().find("は開けません"), std::string::npos);
    // One the game cannot read as a score: the message names the file.
    fs::remove(folder.path() / "sav.dat");
    std::ofstream(folder.path() / "sav.dat", std::ios::binary) << "abc\r\n";
    err.str("");
    EXPECT_EQ(sim::Run(o, err), 1);
    EXPECT_EQ(err.str(),
              "ぴこたま: " + (folder.path() / "sav.dat").string() + ": 'abc' is not a valid integer value.\n");
}

// A wave the game cannot load ends it at start-up through the sound
// component's halt: told as the game tells it, exit code 1.
TEST(SimRunDeathTest, AMissingWaveIsToldAndEndsTheRun) {
    SimFolder folder;
    const fs::path wave = folder.path() / "dat/tdam.wav";
    fs::remove(wave);
    sim::Options o;
    o.dir = folder.path().string();
    o.frames = 3;
    EXPECT_EXIT(sim::Run(o, std::cerr), ::testing::ExitedWithCode(1),
                "ぴこたま: " + wave.string() +
                    "が、見つかりません\nsetWaveData サウンドバッファの複製に失敗しました\\(Error "
                    "Code\\(80070057\\)\\)\n");
}

TEST(SimRun, AFailedSaveIsReportedOnceAndTheRunGoesOn) {
    // A folder whose sav.dat can be read but beside which no temporary file
    // can be created: the temporary's path is longer than the system allows.
    SimFolder root;
    fs::path dir = root.path() / "deep";
    constexpr std::size_t kLength = 4096 - std::string_view("/sav.dat.XXXXXX").size();
    while (dir.string().size() + 201 < kLength) dir /= std::string(200, 'a');
    dir /= std::string(kLength - dir.string().size() - 1, 'b');
    ASSERT_EQ(dir.string().size(), kLength);
    fs::create_directories(dir);
    fs::rename(root.path() / "dat", dir / "dat");
    std::ofstream(dir / "sav.dat", std::ios::binary) << "0\r\n";

    sim::Options o;
    o.dir = dir.string();
    o.seed = 99;
    o.frames = 3195;  // the game ends on frame 3190 with 79 points
    o.keysFile = (root.path() / "keys").string();
    std::ofstream(o.keysFile) << "0 space\n";
    std::ostringstream err;
    ASSERT_EQ(sim::Run(o, err), 0);
    // The path is cut short in the message, like any text from outside.
    EXPECT_EQ(err.str(), "ぴこたま: ファイル " + dir.string().substr(0, 100) + "… を作成できません.\n");
    EXPECT_EQ(Slurp(dir / "sav.dat"), "0\r\n");
}

// Two replay drivers on one folder, both having read 0 at start-up: one ends
// its game with 19 points on frame 762, the other with 79 on frame 3190, and
// both stay on their game-over screens to the end. Whatever the order the
// system runs them in, 79 stays, and sav.dat is replaced once for each
// score that beat what it held: 0 -> 19 -> 79 or 0 -> 79.
TEST(SimRun, TwoDriversOnOneFolderKeepTheBetterScore) {
    SimFolder folder;
    std::ofstream(folder.path() / "keys") << "0 space\n";
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, folder.path().c_str(), IN_MOVED_TO), 0);

    std::vector<pid_t> drivers;
    for (std::uint32_t seed : {1u, 99u}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            sim::Options o;
            o.dir = folder.path().string();
            o.seed = seed;
            o.frames = 8000;
            o.keysFile = (folder.path() / "keys").string();
            std::ostringstream err;
            ::_exit(sim::Run(o, err) == 0 && err.str().empty() ? 0 : 1);
        }
        drivers.push_back(pid);
    }
    for (pid_t pid : drivers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(Slurp(folder.path() / "sav.dat"), "79\r\n");

    int replaced = 0;
    alignas(inotify_event) char buf[65536];
    for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;) {
        for (char* p = buf; p < buf + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if (e->mask & IN_Q_OVERFLOW)
                replaced += 1000;
            else if (e->len && std::string(e->name) == "sav.dat")
                ++replaced;
            p += sizeof(inotify_event) + e->len;
        }
    }
    ::close(watch);
    EXPECT_GE(replaced, 1);
    EXPECT_LE(replaced, 2);
}

// The PNG as libpng decodes it, in `format` (PNG_FORMAT_RGB or _RGBA).
std::string DecodePng(const std::string& path, std::uint32_t format, int& w, int& h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return "not a PNG: " + std::string(image.message);
    image.format = format;
    std::string pixels(PNG_IMAGE_SIZE(image), '\0');
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return "bad PNG: " + std::string(image.message);
    w = int(image.width);
    h = int(image.height);
    return pixels;
}

TEST(PngWriter, DecodesToTheBitmapsBytesAndBlackCanBeTransparent) {
    // Every byte value in every channel, black among them, rows of odd length.
    plat::TBitmap bmp;
    bmp.SetSize(37, 23);
    std::string rgb, opaque, keyed;  // as decoded: RGB, RGBA without and with the black key
    std::uint32_t s = 7;
    for (int y = 0; y < bmp.Height(); ++y) {
        for (int x = 0; x < bmp.Width(); ++x) {
            s = s * 134775813u + 1;
            const std::uint32_t p = (x + y) % 5 == 0 ? 0 : (s >> 8) & 0xFFFFFF;
            bmp.ScanLine(y)[x] = p | 0xAB000000u;  // the unused byte is not a colour
            const char c[3] = {char(p >> 16), char(p >> 8), char(p)};
            rgb.append(c, 3);
            opaque.append(c, 3);
            opaque += char(255);
            keyed.append(c, 3);
            keyed += char(p == 0 ? 0 : 255);
        }
    }
    const fs::path dir = fs::temp_directory_path();
    const std::string path = (dir / ("pikotama-png-" + std::to_string(::getpid()) + ".png")).string();
    int w = 0, h = 0;
    ASSERT_TRUE(sim::WritePng(path, bmp));
    EXPECT_EQ(DecodePng(path, PNG_FORMAT_RGB, w, h), rgb);
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 23);
    EXPECT_EQ(DecodePng(path, PNG_FORMAT_RGBA, w, h), opaque) << "without the key every pixel is opaque";

    ASSERT_TRUE(sim::WritePng(path, bmp, /*blackIsTransparent=*/true));
    EXPECT_EQ(DecodePng(path, PNG_FORMAT_RGBA, w, h), keyed);
    fs::remove(path);
}

TEST(SimRun, WritesTheLastFrameAsACompressedPngAndAsRawRgb) {
    SimFolder folder;
    std::ostringstream err;
    sim::Options o;
    o.dir = folder.path().string();
    o.frames = 2;
    o.pngFile = (folder.path() / "shot.png").string();
    o.rgbFile = (folder.path() / "shot.rgb").string();
    ASSERT_EQ(sim::Run(o, err), 0) << err.str();
    const std::string rgb = Slurp(o.rgbFile);
    ASSERT_EQ(rgb.size(), 300u * 403u * 3u);
    int w = 0, h = 0;
    EXPECT_TRUE(DecodePng(o.pngFile, PNG_FORMAT_RGB, w, h) == rgb) << "the PNG decodes to the frame's bytes";
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 403);
    EXPECT_LT(Slurp(o.pngFile).size(), rgb.size() / 10) << "compressed";

    // A picture small enough to sit in the stream's buffer until the close,
    // which is when a full disk shows.
    plat::TBitmap dot;
    dot.SetSize(1, 1);
    EXPECT_FALSE(sim::WritePng("/dev/full", dot));
    EXPECT_FALSE(sim::WriteRgb("/dev/full", dot));
    sim::Options broken = o;
    broken.pngFile = "/dev/full";
    EXPECT_EQ(sim::Run(broken, err), 2);
    broken = o;
    broken.rgbFile = "/dev/full";
    EXPECT_EQ(sim::Run(broken, err), 2);
}

// Each recorded scenario: NAME.keys (its first line "# seed S frames F") and
// NAME.jsonl, the trace it must reproduce line for line. A changed trace is a
// reviewed decision: regenerate with pikotama-sim only when a rule change is
// intended.
class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, ReplaysExactly) {
    const fs::path base = fs::path(PIKOTAMA_SOURCE_DIR) / "tests/tools/sim/golden" / GetParam();
    std::istringstream header(Slurp(base.string() + ".keys"));
    std::string hash, seedWord, framesWord;
    sim::Options o;
    header >> hash >> seedWord >> o.seed >> framesWord >> o.frames;
    ASSERT_EQ(seedWord, "seed");
    ASSERT_EQ(framesWord, "frames");

    SimFolder folder;
    o.dir = folder.path().string();
    o.keysFile = base.string() + ".keys";
    o.traceFile = (folder.path() / "trace.jsonl").string();
    std::ostringstream err;
    ASSERT_EQ(sim::Run(o, err), 0) << err.str();

    std::istringstream want(Slurp(base.string() + ".jsonl")), got(Slurp(o.traceFile));
    std::string w, g;
    for (int line = 1; std::getline(want, w); ++line) {
        ASSERT_TRUE(std::getline(got, g)) << "trace ends early at line " << line;
        ASSERT_EQ(g, w) << "first difference at line " << line;
    }
    EXPECT_FALSE(std::getline(got, g)) << "trace is longer than recorded";
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Golden,
                         ::testing::Values("title_idle", "short_game", "game_over", "long_game", "pickups"));

const fs::path kGolden = fs::path(PIKOTAMA_SOURCE_DIR) / "tests/tools/sim/golden";
const fs::path kExamples = fs::path(PIKOTAMA_SOURCE_DIR) / "tests/replay";

// The first `lines` lines of a trace.
std::string Head(const std::string& text, int lines) {
    std::size_t end = 0;
    for (int i = 0; i < lines && end != std::string::npos; ++i) end = text.find('\n', end) + 1;
    return text.substr(0, end);
}

// A golden game run from its keys and recorded is the example replay beside
// the format's tests, and that replay, played for as long, gives the golden
// trace byte for byte: up to its game-over frame by default, and on through
// the game-over screen when asked. Watching writes no score file.
TEST(SimReplay, ARecordedGameReplaysToTheSameTrace) {
    for (const auto& [name, seed, frames, over] :
         {std::tuple{"game_over", 20261213u, 1600u, 1347}, std::tuple{"pickups", 104u, 2300u, 2071}}) {
        SimFolder folder;
        sim::Options o;
        o.dir = folder.path().string();
        o.seed = seed;
        o.frames = frames;
        o.keysFile = (kGolden / (std::string(name) + ".keys")).string();
        o.traceFile = (folder.path() / "recorded.jsonl").string();
        o.recordFile = (folder.path() / "game.pkr").string();
        std::ostringstream err;
        ASSERT_EQ(sim::Run(o, err), 0) << err.str();
        const std::string golden = Slurp(kGolden / (std::string(name) + ".jsonl"));
        ASSERT_EQ(Slurp(o.traceFile), golden) << name << ": recording changes nothing";
        EXPECT_EQ(Slurp(o.recordFile), Slurp(kExamples / (std::string(name) + ".pkr"))) << name;

        std::ofstream(folder.path() / "sav.dat", std::ios::binary) << "500\r\n";
        sim::Options w;
        w.dir = o.dir;
        w.replayFile = o.recordFile;
        w.traceFile = (folder.path() / "watched.jsonl").string();
        ASSERT_EQ(sim::Run(w, err), 0) << err.str();
        EXPECT_EQ(Slurp(w.traceFile), Head(golden, over)) << name << ": up to the game-over frame";
        w.frames = frames;
        w.framesGiven = true;
        ASSERT_EQ(sim::Run(w, err), 0) << err.str();
        EXPECT_EQ(Slurp(w.traceFile), golden) << name << ": the game-over screen after it";
        EXPECT_EQ(Slurp(folder.path() / "sav.dat"), "500\r\n") << name << ": the player's score untouched";

        sim::Options c;
        c.dir = o.dir;
        c.checkFile = o.recordFile;
        std::ostringstream out;
        EXPECT_EQ(sim::Run(c, out, err), 0) << err.str();
        EXPECT_EQ(out.str(), "ok: score " + std::to_string(name == std::string("game_over") ? 33 : 51) + " in " +
                                 std::to_string(over) + " frames\n");
        EXPECT_EQ(err.str(), "");
    }
}

// A day's game from its keys, recorded, is the daily example replay byte for
// byte: version 2, the day's seed as docs/daily.md works it out, and a file
// the check plays to its claimed end. A day that is none is one line, exit 2.
TEST(SimReplay, ADayIsPlayedWithItsSeedAndRecordedAsThatDaysGame) {
    SimFolder folder;
    const fs::path keys = kExamples / "daily/2027-01-04.keys";
    const std::string recorded = (folder.path() / "daily.pkr").string();
    std::ostringstream out, err;
    ASSERT_EQ(sim::Main({"--dir", folder.path().string(), "--daily", "2027-01-04", "--frames", "1600", "--keys",
                         keys.string(), "--record", recorded},
                        out, err),
              0)
        << err.str();
    const std::string bytes = Slurp(recorded);
    EXPECT_EQ(bytes.rfind("pikotama-replay 2\nseed 2615538474\ndaily 2027-01-04\n", 0), 0u) << bytes;
    EXPECT_EQ(bytes, Slurp(kExamples / "daily/2027-01-04.pkr"));
    EXPECT_EQ(sim::Main({"--dir", folder.path().string(), "--check", recorded}, out, err), 0) << err.str();
    EXPECT_EQ(out.str(), "ok: score 37 in 1507 frames\n");
    EXPECT_EQ(err.str(), "");

    for (const char* bad : {"2027-02-29", "2027-1-04", "today", ""}) {
        SCOPED_TRACE(bad);
        err.str("");
        EXPECT_EQ(sim::Main({"--dir", folder.path().string(), "--daily", bad, "--frames", "2"}, out, err), 2);
        const std::string line = err.str();
        EXPECT_EQ(line.rfind(std::string("pikotama-sim: --daily ") + bad + ": ", 0), 0u) << line;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    }
}

TEST(SimReplay, RefusesWhatCannotBePlayedOrDoesNotEndAsClaimed) {
    SimFolder folder;
    const std::string example = Slurp(kExamples / "game_over.pkr");
    const auto file = [&folder](const std::string& name, const std::string& bytes) {
        std::ofstream(folder.path() / name, std::ios::binary) << bytes;
        return (folder.path() / name).string();
    };
    const std::string cut = file("cut.pkr", example.substr(0, example.size() - 4));
    std::string doctoredBytes = example;
    doctoredBytes.replace(doctoredBytes.find("score 33"), 8, "score 99");
    const std::string doctored = file("doctored.pkr", doctoredBytes);

    std::ostringstream out, err;
    sim::Options o;
    o.dir = folder.path().string();
    o.replayFile = cut;
    EXPECT_EQ(sim::Run(o, out, err), 2);
    EXPECT_EQ(err.str(), "pikotama-sim: " + cut + ": the file is cut off (it has no \"end\" line)\n");
    o.replayFile = (folder.path() / "missing.pkr").string();
    err.str("");
    EXPECT_EQ(sim::Run(o, out, err), 2);
    EXPECT_EQ(err.str(), "pikotama-sim: replay file cannot be read: " + o.replayFile + "\n");

    sim::Options c;
    c.dir = o.dir;
    const std::pair<std::string, std::string> refused[] = {
        {cut, "refused: the file is cut off (it has no \"end\" line)\n"},
        {doctored, "refused: the game scores 33, not the 99 the replay claims\n"},
    };
    for (const auto& [path, verdict] : refused) {
        c.checkFile = path;
        out.str("");
        EXPECT_EQ(sim::Run(c, out, err), 1) << path;
        EXPECT_EQ(out.str(), verdict);
    }
    c.checkFile = file("good.pkr", example);
    c.frames = 1000;
    c.framesGiven = true;
    out.str("");
    EXPECT_EQ(sim::Run(c, out, err), 1);
    EXPECT_EQ(out.str(), "refused: a game of 1347 frames; at most 1000 are checked\n");

    // A run that never reaches the game over has no replay to write.
    sim::Options r;
    r.dir = o.dir;
    r.frames = 50;
    r.recordFile = (folder.path() / "unfinished.pkr").string();
    err.str("");
    EXPECT_EQ(sim::Run(r, out, err), 2);
    EXPECT_EQ(err.str(),
              "pikotama-sim: the game is not over after 50 frames: no replay written to " + r.recordFile + "\n");
    EXPECT_FALSE(fs::exists(r.recordFile));
}

}  // namespace
