// A game folder in a temporary directory (sprites of chosen sizes, two short
// waves, sav.dat) and a form running on the headless host over it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/form.h"
#include "platform/host/headless_host.h"

namespace gametest {

namespace fs = std::filesystem;

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void Put16(std::string& s, std::uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, std::uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// A 24-bit bottom-up bitmap filled with one colour.
inline std::string Bmp24(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const int stride = (w * 3 + 3) & ~3;
    std::string s = "BM";
    Put32(s, std::uint32_t(54 + stride * h));
    Put32(s, 0);
    Put32(s, 54);
    Put32(s, 40);
    Put32(s, std::uint32_t(w));
    Put32(s, std::uint32_t(h));
    Put16(s, 1);
    Put16(s, 24);
    for (int i = 0; i < 6; ++i) Put32(s, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            s += char(b);
            s += char(g);
            s += char(r);
        }
        s.append(std::size_t(stride - w * 3), '\0');
    }
    return s;
}

// A mono 16-bit wave around the given samples.
inline std::string Wav16Of(const std::vector<std::int16_t>& samples, std::uint32_t rate) {
    std::string data;
    for (std::int16_t v : samples) Put16(data, std::uint16_t(v));
    std::string s = "RIFF";
    Put32(s, std::uint32_t(36 + data.size()));
    s += "WAVEfmt ";
    Put32(s, 16);
    Put16(s, 1);  // PCM
    Put16(s, 1);  // mono
    Put32(s, rate);
    Put32(s, rate * 2);
    Put16(s, 2);
    Put16(s, 16);
    s += "data";
    Put32(s, std::uint32_t(data.size()));
    return s + data;
}

// A short saw-tooth wave.
inline std::string Wav16(int samples) {
    std::vector<std::int16_t> v;
    for (int i = 0; i < samples; ++i) v.push_back(std::int16_t((i % 50) * 200 - 5000));
    return Wav16Of(v, 22050);
}

struct SpriteSizes {
    int playerW = 24, playerH = 24;
    int enemy = 18, item = 18, weapon = 18;
    int blockW = 20, blockH = 5;
};

// Sprite colours, easy to find in a picture.
constexpr std::uint32_t kPlayerPixel = 0x80C0F0;  // as pixel words: red in bits 16-23
constexpr std::uint32_t kEnemyPixel = 0xE02020;
constexpr std::uint32_t kItemPixel = 0x20E020;

class GameFolder {
public:
    explicit GameFolder(const SpriteSizes& sz = {}) {
        dir_ = fs::temp_directory_path() /
               ("pikotama-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "dat");
        WriteBytes(dir_ / "dat/my.bmp", Bmp24(sz.playerW, sz.playerH, 0x80, 0xC0, 0xF0));
        WriteBytes(dir_ / "dat/e0.bmp", Bmp24(sz.enemy, sz.enemy, 0xE0, 0x20, 0x20));
        WriteBytes(dir_ / "dat/item.bmp", Bmp24(sz.item, sz.item, 0x20, 0xE0, 0x20));
        WriteBytes(dir_ / "dat/wep.bmp", Bmp24(sz.weapon, sz.weapon, 0xE0, 0xE0, 0x20));
        WriteBytes(dir_ / "dat/block.bmp", Bmp24(sz.blockW, sz.blockH, 0x20, 0xE0, 0xE0));
        WriteBytes(dir_ / "dat/tdam.wav", Wav16(2000));
        WriteBytes(dir_ / "dat/med.wav", Wav16(1500));
        WriteBytes(dir_ / "sav.dat", "0\r\n");
    }
    ~GameFolder() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const fs::path& path() const { return dir_; }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    fs::path dir_;
};

// Scripted outcomes for the generator: queued answers first, then `fallback`
// (by default n - 1, which fails every "== 0" die). Every draw's n is logged.
struct Script {
    std::deque<std::int32_t> answers;
    std::vector<std::int32_t> asked;
    std::function<std::int32_t(std::int32_t)> fallback = [](std::int32_t n) { return n - 1; };

    std::function<std::int32_t(std::int32_t)> Fn() {
        return [this](std::int32_t n) {
            asked.push_back(n);
            if (!answers.empty()) {
                const std::int32_t v = answers.front();
                answers.pop_front();
                return v;
            }
            return fallback(n);
        };
    }
};

class GameTest : public ::testing::Test {
protected:
    void Start(const SpriteSizes& sz = {}, std::uint32_t seed = 1) {
        folder = std::make_unique<GameFolder>(sz);
        host.SetExeDir(folder->path().string());
        host.SetTitle(game::kAppTitle);
        host.SetClockSeed(seed);
        host.SetQuiet(true);
        form = std::make_unique<game::TForm1>(host);
    }
    // One paced frame, as the idle handler runs it.
    void Frame(std::uint8_t keys = 0) {
        host.SetKeys(keys);
        now += game::kFrameInterval;
        host.SetTime(now);
        form->AEIdle();
    }
    // Leaves the title screen: the Space frame, then play frames from the next.
    void StartGame() {
        Frame(plat::HeadlessHost::kKeySpace);
        ASSERT_FALSE(S().TitleMode);
    }
    game::GameState& S() { return form->State(); }
    std::uint32_t Pixel(int x, int y) { return form->Back().ScanLine(y)[x] & 0xFFFFFF; }

    plat::HeadlessHost host;
    std::unique_ptr<GameFolder> folder;
    std::unique_ptr<game::TForm1> form;
    std::uint32_t now = 0;
};

}  // namespace gametest
