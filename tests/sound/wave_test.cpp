// Loading WAV files: what reaches the device for good files, and which
// report each kind of bad file gives, without over-reading or looping.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/sound_fixture.h"

namespace sound_test {
namespace {

using sound::TDDSD;
using sound::TDDSDWaveData;
using Ops = std::vector<std::string>;

class WaveTest : public SoundTest {
public:
    // TearDown has already destroyed the component, whose destructor may
    // throw; ~Test() promises not to.
    ~WaveTest() noexcept override = default;

protected:
    void SetUp() override {
        SoundTest::SetUp();
        // Constructed here and not as a plain member, because it needs the window, device and
        // folder after the base fixture's SetUp.
        ddsd_.emplace(&window_, device_.Creator(), dir_.string());
        Load(*ddsd_, sound::dsoHaltOnError | sound::dsoDebugMessage);
        device_.ClearCalls();
    }
    void TearDown() override {
        // The component has to go before the base fixture takes down what it was built on.
        ddsd_.reset();
        SoundTest::TearDown();
    }

    // The bytes the wave's buffer holds.
    static std::string BufferBytes(plat::IDirectSoundBuffer* buffer, std::uint32_t size) {
        void* p1 = nullptr;
        void* p2 = nullptr;
        plat::DWORD n1 = 0, n2 = 0;
        EXPECT_EQ(buffer->Lock(0, size, &p1, &n1, &p2, &n2, 0), plat::DS_OK);
        std::string out(static_cast<const char*>(p1), n1);
        if (n2) out.append(static_cast<const char*>(p2), n2);
        buffer->Unlock(p1, n1, p2, n2);
        return out;
    }

    std::optional<TDDSD> ddsd_;
};

// A row gives the file's bytes and the text that must follow the path in the one line logged.
struct BadFile {
    const char* name;
    std::optional<std::string> bytes;  // none: no file at all
    const char* suffix;
};
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class BadWaveTest : public WaveTest, public ::testing::WithParamInterface<BadFile> {};

// Reported only, never halting, even with halting selected; the file is
// closed and the wave has no buffer.
TEST_P(BadWaveTest, IsReportedAndLeavesNoBuffer) {
    const BadFile& c = GetParam();
    const std::string path = c.bytes ? Write("bad.wav", *c.bytes) : (dir_ / "bad.wav").string();
    // The count is compared with its value before the load, since the test process may hold other
    // files open.
    const std::size_t filesBefore = OpenFileCount();
    {
        TDDSDWaveData wave(*ddsd_, path);
        EXPECT_EQ(wave.Buffer(), nullptr);
        // Checked while the wave is still alive: the loader has to close the file itself, not
        // leave that to the wave's destructor.
        EXPECT_EQ(OpenFileCount(), filesBefore);
    }
    EXPECT_EQ(Log(), LogOf({path + c.suffix}));
    EXPECT_EQ(halts_, 0);
    // Bad files are found out before the first device call, and destroying a wave without a buffer
    // adds none either.
    EXPECT_TRUE(device_.Calls().empty());
}

// A valid format chunk for 8000 Hz, mono, 8 bit, so the rows using it fail for the reason in their
// name and not because of the format.
const std::string kFmt = Chunk("fmt ", FmtBody(8000, 1, 8));
const std::string kData = Chunk("data", Samples(10));

// Some sizes are wrong on purpose. In FmtOutsideRiff the RIFF chunk declares 12 bytes, just the 4
// of WAVE and the 8 of the junk header, while fmt starts 16 bytes in. LongFmtCutShort holds 30 of
// its declared 40 bytes, more than the 18 the loader keeps, and is refused all the same.
INSTANTIATE_TEST_SUITE_P(
    Failures, BadWaveTest,
    ::testing::Values(
        BadFile{"Missing", std::nullopt, "が、見つかりません"},
        BadFile{"Empty", "", "は、WAVEファイルではありません"},
        BadFile{"HeaderCut", "RIFF\x10", "は、WAVEファイルではありません"},
        BadFile{"OtherForm", Riff("AVI ", Chunk("hdrl", "x")), "は、WAVEファイルではありません"},
        BadFile{"NotRiff", "RIFX" + Le32(20) + "WAVE" + kFmt + kData, "は、WAVEファイルではありません"},
        BadFile{"NoFmt", Riff("WAVE", kData), "には、fmtチャンクが有りません"},
        // A chunk claiming 4 GiB ends the search instead of wrapping around.
        BadFile{"HugeChunkBeforeFmt", Riff("WAVE", Chunk("junk", "ab", 0xFFFFFFFFu) + kFmt + kData),
                "には、fmtチャンクが有りません"},
        // The fmt chunk lies beyond the end the RIFF chunk declares.
        BadFile{"FmtOutsideRiff", Riff("WAVE", Chunk("junk", "abcd") + kFmt + kData, 12),
                "には、fmtチャンクが有りません"},
        BadFile{"FmtCutShort", Riff("WAVE", "fmt " + Le32(16) + FmtBody(8000, 1, 8).substr(0, 10)),
                "のfmtチャンクが不正です"},
        BadFile{"LongFmtCutShort", Riff("WAVE", "fmt " + Le32(40) + FmtBody(8000, 1, 8, 40).substr(0, 30)),
                "のfmtチャンクが不正です"},
        // The data search starts where the fmt chunk ends.
        BadFile{"DataBeforeFmt", Riff("WAVE", kData + kFmt), "には、dataチャンクが有りません"},
        BadFile{"NoData", Riff("WAVE", kFmt + Chunk("LIST", "INFO")), "には、dataチャンクが有りません"},
        BadFile{"DataHeaderCut", Riff("WAVE", kFmt + "data"), "には、dataチャンクが有りません"}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder with a fitting name gets the same report as a missing file.
TEST_F(WaveTest, AFolderIsNotAWaveFile) {
    fs::create_directory(dir_ / "dat.wav");
    TDDSDWaveData wave(*ddsd_, (dir_ / "dat.wav").string());
    EXPECT_EQ(Log(), LogOf({(dir_ / "dat.wav").string() + "が、見つかりません"}));
}

// A row holds the file's bytes, the two settings that shape the buffer flags, and what must come
// out: the creation call's details, the format and the sample data.
struct GoodFile {
    const char* name;
    std::string bytes;
    bool stickyFocus;
    bool is3D;
    std::string createDetail;
    plat::WAVEFORMATEX format;
    std::string data;
};
void PrintTo(const GoodFile& c, std::ostream* os) { *os << c.name; }

class GoodWaveTest : public WaveTest, public ::testing::WithParamInterface<GoodFile> {};

TEST_P(GoodWaveTest, LoadsWholeIntoAStaticBuffer) {
    const GoodFile& c = GetParam();
    // Must be set before the wave is made, because loading creates the buffer and its flags are
    // fixed there: 0x40E2 with sticky focus, 0xE2 without.
    ddsd_->StickyFocus = c.stickyFocus;
    std::unique_ptr<sound::TDDSDGenWave> wave;
    if (c.is3D)
        wave = std::make_unique<sound::TDDSDWave3D>(*ddsd_, Write("good.wav", c.bytes));
    else
        wave = std::make_unique<TDDSDWaveData>(*ddsd_, Write("good.wav", c.bytes));

    EXPECT_EQ(device_.Ops(), (Ops{"CreateSoundBuffer", "Lock", "Unlock", "SetFrequency"}));
    EXPECT_EQ(device_.Calls()[0].detail, c.createDetail);
    // The whole data chunk is locked in one piece from offset 0, not filled in portions.
    EXPECT_EQ(device_.Calls()[1].detail, "offset=0 bytes=" + std::to_string(c.data.size()) + " flags=0x0");
    EXPECT_EQ(device_.Calls()[3].detail, "hz=" + std::to_string(c.format.nSamplesPerSec));
    // Compared as raw bytes, so every field has to agree, including cbSize.
    EXPECT_EQ(std::memcmp(&wave->Format(), &c.format, sizeof c.format), 0);
    ASSERT_NE(wave->Buffer(), nullptr);
    // Stands after the checks of the recorded calls, since reading the buffer locks it and adds
    // calls of its own.
    EXPECT_EQ(BufferBytes(wave->Buffer(), std::uint32_t(c.data.size())), c.data);
    EXPECT_FALSE(LogExists());
}

// Builds the expected format with its derived fields. For 44100 Hz, 2 channels and 16 bits, the
// block is 2 * 16 / 8 = 4 bytes and the byte rate 44100 * 4 = 176400.
constexpr plat::WAVEFORMATEX Pcm(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits,
                                 std::uint16_t cbSize = 0) {
    const auto align = std::uint16_t(channels * bits / 8);
    return {plat::WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, cbSize};
}

// A 3D wave swaps the flag bit 0x40 for 0x10, so 0xE2 becomes 0xB2; sticky focus adds 0x4000 to
// either. In LongFmt the fmt chunk has 41 bytes, and the expected cbSize of 23 is what remains
// after the first 18.
INSTANTIATE_TEST_SUITE_P(
    Files, GoodWaveTest,
    ::testing::Values(
        GoodFile{"Pcm16ByteFmt", SimpleWave(22050, 100), true, false, "flags=0x40E2 bytes=100 rate=22050",
                 Pcm(22050, 1, 8), Samples(100)},
        GoodFile{"NotSticky", SimpleWave(22050, 100), false, false, "flags=0xE2 bytes=100 rate=22050",
                 Pcm(22050, 1, 8), Samples(100)},
        GoodFile{"ThreeD", SimpleWave(11025, 64), true, true, "flags=0x40B2 bytes=64 rate=11025", Pcm(11025, 1, 8),
                 Samples(64)},
        GoodFile{"ThreeDNotSticky", SimpleWave(11025, 64), false, true, "flags=0xB2 bytes=64 rate=11025",
                 Pcm(11025, 1, 8), Samples(64)},
        GoodFile{"Fmt18Stereo16",
                 Riff("WAVE", Chunk("fmt ", FmtBody(44100, 2, 16, 18)) + Chunk("data", Samples(40))), true, false,
                 "flags=0x40E2 bytes=40 rate=44100", Pcm(44100, 2, 16), Samples(40)},
        // Only the first 18 bytes of a longer fmt chunk are taken; the data
        // chunk is still found after the rest.
        GoodFile{"LongFmt", Riff("WAVE", Chunk("fmt ", FmtBody(8000, 1, 8, 41)) + Chunk("data", Samples(9))), true,
                 false, "flags=0x40E2 bytes=9 rate=8000", Pcm(8000, 1, 8, 23), Samples(9)},
        // Odd-sized chunks are followed by a pad byte, which the search skips.
        GoodFile{"OtherChunksAround",
                 Riff("WAVE", Chunk("junk", "abc") + Chunk("fmt ", FmtBody(8000, 1, 8)) + Chunk("LIST", "INFOx") +
                                  Chunk("data", Samples(7)) + Chunk("smpl", "zz")),
                 true, false, "flags=0x40E2 bytes=7 rate=8000", Pcm(8000, 1, 8), Samples(7)},
        // Chunks may also follow the WAVE form inside an earlier RIFF of another form.
        GoodFile{"AfterAnotherRiff", Riff("AVI ", "xy") + SimpleWave(8000, 12), true, false,
                 "flags=0x40E2 bytes=12 rate=8000", Pcm(8000, 1, 8), Samples(12)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaveTest, DataShorterThanDeclaredCopiesWhatIsThere) {
    const std::string bytes = Riff("WAVE", Chunk("fmt ", FmtBody(8000, 1, 8)) + "data" + Le32(1000) + Samples(10));
    TDDSDWaveData wave(*ddsd_, Write("short.wav", bytes));
    // The buffer gets the declared 1000 bytes although the file holds 10. The missing rest is no
    // error, and only the 10 bytes that exist are compared below.
    EXPECT_EQ(device_.Calls()[0].detail, "flags=0x40E2 bytes=1000 rate=8000");
    ASSERT_NE(wave.Buffer(), nullptr);
    EXPECT_EQ(BufferBytes(wave.Buffer(), 1000).substr(0, 10), Samples(10));
    EXPECT_FALSE(LogExists());
}

// A size no buffer may have is refused by the device, never allocated.
TEST_F(WaveTest, AbsurdDataSizeIsRefusedByTheDevice) {
    const std::string bytes =
        Riff("WAVE", Chunk("fmt ", FmtBody(8000, 1, 8)) + "data" + Le32(0xFFFFFFF0u) + Samples(10));
    TDDSDWaveData wave(*ddsd_, Write("huge.wav", bytes));
    EXPECT_EQ(wave.Buffer(), nullptr);
    EXPECT_EQ(device_.Ops(), (Ops{"CreateSoundBuffer"}));
    // Unlike a malformed file, a refusal by the device is a checked result, so it halts when
    // halting is selected.
    EXPECT_EQ(halts_, 1);
    // A search that may match only at position 0 tests for the beginning of the log. The text
    // stops before the code, which this test leaves open.
    EXPECT_EQ(Log().rfind("debug#00001 ... サウンドバッファの作成に失敗しました(Error Code(", 0), 0u) << Log();
}

// A failed buffer step ends the load there (the halt routine here returns).
TEST_F(WaveTest, BufferFailureEndsTheLoad) {
    const std::string path = Write("w.wav", SimpleWave(8000, 16));
    struct Case {
        const char* op;
        Ops ops;
        bool hasBuffer;
    };
    const Case cases[] = {
        {"CreateSoundBuffer", {"CreateSoundBuffer"}, false},
        {"Lock", {"CreateSoundBuffer", "Lock"}, true},
        {"Unlock", {"CreateSoundBuffer", "Lock", "Unlock"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        // The halt count starts over for each step, but haltMessages_ keeps growing, which is why
        // three messages are expected after the loop.
        halts_ = 0;
        device_.ClearCalls();
        device_.Fail(c.op, plat::DSERR_GENERIC);
        const std::size_t filesBefore = OpenFileCount();
        TDDSDWaveData wave(*ddsd_, path);
        EXPECT_EQ(device_.Ops(), c.ops);
        EXPECT_EQ(wave.Buffer() != nullptr, c.hasBuffer);
        EXPECT_EQ(halts_, 1);
        EXPECT_EQ(OpenFileCount(), filesBefore);
    }
    // The device's messages do not say which file: the halt does.
    ASSERT_EQ(haltMessages_.size(), 3u);
    // The halt puts the path in front of a device message raised during a load. The exception text
    // in RaisedReportLeavesNothingBehind shows the same kind of message without it.
    EXPECT_EQ(haltMessages_[0], path + ": サウンドバッファの作成に失敗しました(Error Code(80004005))");
    EXPECT_EQ(haltMessages_[2],
              path + ": LoadWAV中に、サウンドバッファのアンロックが失敗しました(Error Code(80004005))");
}

// A raised report leaves the constructor with the file closed and the
// buffer made so far released.
TEST_F(WaveTest, RaisedReportLeavesNothingBehind) {
    // Raising only: each report now leaves the constructor as an exception, so the variable wave
    // never comes into being and no later code could clean up after it.
    ddsd_->SetDebugOption(sound::dsoExceptOnError);
    const std::string good = Write("w.wav", SimpleWave(8000, 16));
    const std::string bad = Write("bad.wav", Riff("WAVE", kData));
    // Taken with the component loaded, so its own device objects are part of the count to return
    // to.
    const int liveBefore = device_.LiveObjects();
    const std::size_t filesBefore = OpenFileCount();

    // Unlock is a late step: by then the file is open and the buffer exists, so both have to be
    // given back.
    device_.Fail("Unlock", plat::DSERR_GENERIC);
    try {
        TDDSDWaveData wave(*ddsd_, good);
        // Reached only if the constructor returned normally, which would otherwise let the test
        // pass unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (const sound::EDDSD& e) {
        EXPECT_STREQ(e.what(), "LoadWAV中に、サウンドバッファのアンロックが失敗しました(Error Code(80004005))");
    }
    EXPECT_EQ(device_.LiveObjects(), liveBefore);
    EXPECT_EQ(OpenFileCount(), filesBefore);

    try {
        // Fails earlier than the first case, on the missing fmt chunk, with the file open but no
        // buffer created yet. Here the message itself names the file.
        TDDSDWaveData wave(*ddsd_, bad);
        ADD_FAILURE() << "no exception";
    } catch (const sound::EDDSD& e) {
        EXPECT_EQ(e.what(), bad + "には、fmtチャンクが有りません");
    }
    EXPECT_EQ(OpenFileCount(), filesBefore);
    EXPECT_EQ(halts_, 0);
}

}  // namespace
}  // namespace sound_test
