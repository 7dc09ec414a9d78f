// Shared by the sound component's tests: a scratch folder standing in for the
// executable's folder, WAV files built byte by byte, and a fixture that starts
// every test as a fresh run with a halt routine that only counts.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "runtime/audio/audio_test_device.h"
#include "sound/ddsd.h"
#include "tests/support/process.h"

namespace sound_test {

namespace fs = std::filesystem;

inline std::string Le32(std::uint32_t v) {
    return {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
}
inline std::string Le16(std::uint16_t v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }

// A chunk with its pad byte; `declared` overrides the size in the header.
inline std::string Chunk(const std::string& id, const std::string& body,
                         std::optional<std::uint32_t> declared = std::nullopt) {
    std::string out = id + Le32(declared.value_or(std::uint32_t(body.size()))) + body;
    if (body.size() % 2) out += '\0';
    return out;
}

inline std::string Riff(const std::string& form, const std::string& chunks,
                        std::optional<std::uint32_t> declared = std::nullopt) {
    return "RIFF" + Le32(declared.value_or(std::uint32_t(4 + chunks.size()))) + form + chunks;
}

// A PCM fmt chunk body: 16 bytes, or longer with cbSize and extra bytes.
inline std::string FmtBody(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits,
                           std::size_t length = 16) {
    const std::uint16_t align = std::uint16_t(channels * bits / 8);
    std::string body =
        Le16(plat::WAVE_FORMAT_PCM) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) + Le16(bits);
    if (length >= 18) body += Le16(std::uint16_t(length - 18));
    for (std::size_t i = 18; i < length; ++i) body += char(0xA0 + i);
    return body;
}

// Distinct bytes, so a shifted or partial copy shows.
inline std::string Samples(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = char((i * 7 + 3) & 0xFF);
    return s;
}

// A well-formed mono 8-bit wave.
inline std::string SimpleWave(std::uint32_t rate, std::size_t dataBytes) {
    return Riff("WAVE", Chunk("fmt ", FmtBody(rate, 1, 8)) + Chunk("data", Samples(dataBytes)));
}

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test_support::ScratchFolder("sound_test");
        NewRun();
        sound::SetHaltRoutine([this](const std::string& message) {
            ++halts_;
            haltMessages_.push_back(message);
        });
    }
    void TearDown() override {
        sound::SetHaltRoutine({});
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // What a fresh start of the program would see.
    static void NewRun() {
        sound::TDDSDUnitState& unit = sound::UnitState();
        unit.HaltOnErrorFlag = unit.DebugMessageFlag = unit.ExceptOnErrorFlag = false;
        unit.DebugLineCount = 0;
        unit.Reports.clear();
        unit.Loading.clear();
    }

    // The component as the platform brings it up: properties, then Loaded.
    void Load(sound::TDDSD& ddsd, sound::TDDSDDebugOption option, std::uint32_t channels = 2, bool use3D = false) {
        ddsd.SetDebugOption(option);
        ddsd.ChannelCount = channels;
        ddsd.Use3D = use3D;
        ddsd.Loaded();
    }

    std::string Write(const std::string& name, const std::string& bytes) {
        std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::string Log() const {
        std::ifstream in(dir_ / "ddsd.debug", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool LogExists() const { return fs::exists(dir_ / "ddsd.debug"); }

    // The log a run should leave: numbered lines, CR LF each.
    static std::string LogOf(const std::vector<std::string>& messages) {
        std::string out;
        for (std::size_t i = 0; i < messages.size(); ++i) {
            char number[16];
            std::snprintf(number, sizeof number, "%.5d", int(i + 1));
            out += "debug#" + std::string(number) + " ... " + messages[i] + "\r\n";
        }
        return out;
    }

    static std::size_t OpenFileCount() { return test_support::OpenFileCount(); }

    sound::TDDSD MakeDDSD() { return sound::TDDSD(&window_, device_.Creator(), dir_.string()); }

    fs::path dir_;
    int halts_ = 0;
    std::vector<std::string> haltMessages_;  // what each halt would have told
    int window_ = 0;                         // stands in for the form's window
    plat::TestAudioDevice device_;
};

}  // namespace sound_test
