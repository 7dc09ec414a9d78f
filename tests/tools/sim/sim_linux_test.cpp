// The replay driver: its command line, its keys files, its exit codes, and
// the recorded games that pin every rule and every draw of the generator.
#include "tools/sim/sim.h"
#include "tools/sim/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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
    o.keysFile = "/dev/zero";
    EXPECT_EQ(sim::Run(o, err), 2);
    EXPECT_NE(err.str().find("keys file larger than 1 MiB: /dev/zero"), std::string::npos) << err.str();

    o.keysFile.clear();
    fs::remove(folder.path() / "dat/my.bmp");
    err.str("");
    EXPECT_EQ(sim::Run(o, err), 1);
    EXPECT_EQ(err.str(), "ぴこたま: ファイル " + (folder.path() / "dat/my.bmp").string() + " は開けません.\n");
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
    constexpr std::size_t kLength = 4096 - std::string("/sav.dat.XXXXXX").size();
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

}  // namespace
