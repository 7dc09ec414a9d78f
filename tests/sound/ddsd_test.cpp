// The component over the recording device: bringing the device up and down,
// every failure message of the component, running without a device, channel
// lookup, and the game's own use from start to shutdown.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/sound_fixture.h"

namespace sound_test {
namespace {

using sound::TDDSD;
using Ops = std::vector<std::string>;

using DDSDTest = SoundTest;

// Pins the exact device call order: device, cooperative level and primary buffer going up, then
// primary before device going down. The inner block ends the component's life, so the releases can
// be checked after the closing brace.
TEST_F(DDSDTest, LoadedOpensTheDeviceAndTeardownReleasesInOrder) {
    {
        TDDSD ddsd = MakeDDSD();
        Load(ddsd, sound::dsoHaltOnError, 3);
        EXPECT_TRUE(ddsd.Initialized());
        EXPECT_EQ(device_.Ops(), (Ops{"DirectSoundCreate", "SetCooperativeLevel", "CreateSoundBuffer"}));
        EXPECT_EQ(device_.Calls()[1].detail, "level=2");
        // The primary buffer is asked for with neither a size nor a format. Compare the 0x11 in
        // Use3DAddsTheListener, where asking for 3D adds the bit 0x10.
        EXPECT_EQ(device_.Calls()[2].detail, "flags=0x1 bytes=0 rate=0");
        EXPECT_EQ(ddsd.Listener(), nullptr);
        // Three channels were asked for, so 2 is the last valid index.
        EXPECT_NE(ddsd.Channel(2), nullptr);
        // Forgets the calls made while coming up, so that the comparison after the block sees
        // nothing but the teardown.
        device_.ClearCalls();
    }
    EXPECT_EQ(device_.Ops(), (Ops{"Release.Primary", "Release.Device"}));
    EXPECT_EQ(device_.LiveObjects(), 0);
    EXPECT_EQ(halts_, 0);
}

// With 3D on, the listener is queried once the primary buffer exists and gets its full parameter
// set straight away. Teardown mirrors this: the listener is released first, then the primary, then
// the device.
TEST_F(DDSDTest, Use3DAddsTheListener) {
    {
        TDDSD ddsd = MakeDDSD();
        Load(ddsd, sound::dsoHaltOnError, 2, true);
        EXPECT_EQ(device_.Ops(), (Ops{"DirectSoundCreate", "SetCooperativeLevel", "CreateSoundBuffer",
                                      "QueryInterface", "Listener.SetAllParameters"}));
        EXPECT_EQ(device_.Calls()[2].detail, "flags=0x11 bytes=0 rate=0");
        ASSERT_NE(ddsd.Listener(), nullptr);
        // A reference into the listener, which the component releases on teardown; that is why
        // these checks stand inside the block.
        const plat::DS3DLISTENER& p = ddsd.Listener()->Params();
        // The size field of the structure itself: 4 bytes for dwSize, four vectors of 12 and three
        // floats of 4 give 4 + 48 + 12 = 64.
        EXPECT_EQ(p.dwSize, 64u);
        // Position and velocity both start at zero, so one sum covers the six components.
        EXPECT_EQ(p.vPosition.x + p.vPosition.y + p.vPosition.z + p.vVelocity.x + p.vVelocity.y + p.vVelocity.z,
                  0.0f);
        // The default orientation looks along +z with +y up; the sums beside these lines hold the
        // remaining components at zero.
        EXPECT_EQ(p.vOrientFront.z, 1.0f);
        EXPECT_EQ(p.vOrientFront.x + p.vOrientFront.y, 0.0f);
        EXPECT_EQ(p.vOrientTop.y, 1.0f);
        EXPECT_EQ(p.vOrientTop.x + p.vOrientTop.z, 0.0f);
        EXPECT_EQ(p.flDistanceFactor, 1.0f);
        EXPECT_EQ(p.flRolloffFactor, 1.0f);
        EXPECT_EQ(p.flDopplerFactor, 1.0f);
        device_.ClearCalls();
    }
    EXPECT_EQ(device_.Ops(), (Ops{"Release.Listener", "Release.Primary", "Release.Device"}));
    EXPECT_EQ(device_.LiveObjects(), 0);
}

// Checks the 3D defaults twice: on a parameter object standing alone, and through a channel of a
// loaded component, where reading them must not cause a device call.
TEST_F(DDSDTest, FreshParams3DHoldTheDefaultsAndSendNothing) {
    // Built with a null pointer, so the defaults have to come from the constructor and cannot
    // depend on a channel or a buffer.
    sound::TDDSDParams3D params(nullptr);
    const plat::DS3DBUFFER p = params.GetParams();
    // As with the listener the size is 64, here made up differently: 4 for dwSize, 24 for position
    // and velocity, 8 for the cone angles, 12 for the cone orientation, 4 for the outside volume,
    // 8 for the distances and 4 for the mode.
    EXPECT_EQ(p.dwSize, 64u);
    EXPECT_EQ(p.vPosition.x + p.vPosition.y + p.vPosition.z + p.vVelocity.x + p.vVelocity.y + p.vVelocity.z, 0.0f);
    EXPECT_EQ(p.dwInsideConeAngle, 360u);
    EXPECT_EQ(p.dwOutsideConeAngle, 360u);
    EXPECT_EQ(p.vConeOrientation.x + p.vConeOrientation.y, 0.0f);
    EXPECT_EQ(p.vConeOrientation.z, 1.0f);
    EXPECT_EQ(p.lConeOutsideVolume, 0);
    EXPECT_EQ(p.flMinDistance, 5.0f);
    EXPECT_EQ(p.flMaxDistance, 100.0f);
    EXPECT_EQ(p.dwMode, plat::DS3DMODE_NORMAL);

    TDDSD ddsd = MakeDDSD();
    Load(ddsd, sound::dsoHaltOnError);
    device_.ClearCalls();
    // No wave is bound to this channel, so the values are answered from the object's own copy, and
    // the empty call list proves that the device was not asked.
    EXPECT_EQ(ddsd.Channel(0)->Params3D().GetParams().flMaxDistance, 100.0f);
    EXPECT_TRUE(device_.Calls().empty());
}

// Every failure the component reports, provoked at its step of one life:
// bring up, load a wave, bind it, bind it again, free the wave, tear down.
// Only logging is selected, so each report returns and the life goes on; the
// log shows what followed from each failure.
enum class Stage { Load, Wave, Bind, Rebind, FreeWave, Destroy };

// One row: which device call fails at which stage, which 3D parts take part in the life, and the
// complete log expected at its end. An empty log means that the failure goes unreported.
struct MessageCase {
    const char* name;
    Stage stage;
    // Name of the device call to fail, spelled as the recording device lists it. The prefix
    // "Release." also changes the kind of failure, see failAt.
    const char* op;
    // Asks the component for a listener. It is independent of wave3D, which picks the class of the
    // wave and with it the 3D steps of binding.
    bool use3D;
    bool wave3D;
    std::vector<std::string> log;
};
// GoogleTest finds this overload by argument lookup and prints the row's name in failure output
// instead of a dump of the object's bytes.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class MessageTest : public SoundTest, public ::testing::WithParamInterface<MessageCase> {};

// Shows up in the expected texts as 80004005.
constexpr plat::HRESULT kFailure = plat::DSERR_GENERIC;

// Walks one component through the whole life and arms a single failure just before the stage the
// row names. Comparing the full log at the end catches a missing report as well as any extra one
// that a later stage might add.
TEST_P(MessageTest, ReportsExactlyThis) {
    const MessageCase& c = GetParam();
    const std::string path = Write("w.wav", SimpleWave(11025, 64));
    // Called before each stage but acts at one of them. An armed failure is spent by the first
    // matching call: the RebindRelease row expects one line, although the wave's own secondary
    // buffer is released later in the same life.
    const auto failAt = [&](Stage stage) {
        // A COM Release returns the remaining reference count and not an HRESULT, so failing it
        // means returning 1, which the log shows as Error Code(1). Other calls return kFailure.
        if (stage == c.stage) device_.Fail(c.op, std::string(c.op).starts_with("Release.") ? 1 : kFailure);
    };
    {
        TDDSD ddsd = MakeDDSD();
        failAt(Stage::Load);
        Load(ddsd, sound::dsoDebugMessage, 2, c.use3D);
        failAt(Stage::Wave);
        // Declared after ddsd, so if an exception cuts the block short the wave still goes before
        // the component it was made with.
        std::unique_ptr<sound::TDDSDGenWave> wave;
        // A TDDSDWave3D makes the binding also query the 3D buffer and send its parameters. The
        // Buffer3D and Params3D rows can fail nowhere else.
        if (c.wave3D)
            wave = std::make_unique<sound::TDDSDWave3D>(ddsd, path);
        else
            wave = std::make_unique<sound::TDDSDWaveData>(ddsd, path);
        failAt(Stage::Bind);
        ddsd.Channel(0)->setWaveData(wave.get());
        failAt(Stage::Rebind);
        // Binding again, even the same wave, first releases the duplicate made by the previous
        // binding. The first call has none to release, so the Rebind rows need this second one.
        ddsd.Channel(0)->setWaveData(wave.get());
        failAt(Stage::FreeWave);
        // Frees the wave while channel 0 is still bound to it. The channel plays from its own
        // duplicate, which stays alive until the component goes; the ChannelRelease rows fail that
        // later release.
        wave.reset();
        // Has to be the last statement of the block: the component's destructor runs at the
        // closing brace and meets the armed failure there.
        failAt(Stage::Destroy);
    }
    EXPECT_EQ(Log(), LogOf(c.log));
    EXPECT_EQ(halts_, 0);
}

// Reported when a wave without a buffer is bound. The code 80070057 does not come from an armed
// failure, which would read 80004005. The WaveBuffer row expects this line twice, once for Bind
// and once for Rebind.
const std::string kNullDuplicate = "setWaveData サウンドバッファの複製に失敗しました(Error Code(80070057))";

// The rows follow the order of the life. The same call can stand for different buffers depending
// on the stage: Release.Secondary is the channel's old duplicate at Rebind, the wave's own buffer
// at FreeWave and the channel's last duplicate at Destroy, each with its own outcome. Texts are
// compared in full, so a changed message in the component needs the same change here. The lambda
// at the end turns the name into the test's suffix, which GoogleTest requires to be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    AllMessages, MessageTest,
    ::testing::Values(MessageCase{"CooperativeLevel",
                                  Stage::Load,
                                  "SetCooperativeLevel",
                                  false,
                                  false,
                                  {"DirectSoundの協調レベルの設定に失敗しました(Error Code(80004005))"}},
                      // Without a primary buffer there is no listener to ask for or to send to.
                      MessageCase{"Primary",
                                  Stage::Load,
                                  "CreateSoundBuffer",
                                  true,
                                  false,
                                  {"一次バッファの作成に失敗しました(Error Code(80004005))"}},
                      MessageCase{"Listener",
                                  Stage::Load,
                                  "QueryInterface",
                                  true,
                                  false,
                                  {"DirectSound3D Listenerの作成に失敗しました(Error Code(80004005))"}},
                      MessageCase{"ListenerParams",
                                  Stage::Load,
                                  "Listener.SetAllParameters",
                                  true,
                                  false,
                                  {"Listenerに指定されたパラメータが不適切です(Error Code(80004005))"}},
                      // A wave without a buffer is then refused by the duplicate.
                      MessageCase{"WaveBuffer",
                                  Stage::Wave,
                                  "CreateSoundBuffer",
                                  false,
                                  false,
                                  {"サウンドバッファの作成に失敗しました(Error Code(80004005))", kNullDuplicate,
                                   kNullDuplicate}},
                      MessageCase{"Lock",
                                  Stage::Wave,
                                  "Lock",
                                  false,
                                  false,
                                  {"LoadWAV中に、サウンドバッファのロックが失敗しました(Error Code(80004005))"}},
                      MessageCase{
                          "Unlock",
                          Stage::Wave,
                          "Unlock",
                          false,
                          false,
                          {"LoadWAV中に、サウンドバッファのアンロックが失敗しました(Error Code(80004005))"}},
                      // The 3D steps need the duplicate, so they are skipped.
                      MessageCase{"Duplicate",
                                  Stage::Bind,
                                  "DuplicateSoundBuffer",
                                  false,
                                  true,
                                  {"setWaveData サウンドバッファの複製に失敗しました(Error Code(80004005))"}},
                      MessageCase{"Buffer3D",
                                  Stage::Bind,
                                  "QueryInterface",
                                  false,
                                  true,
                                  {"setWaveData 3Dサウンドバッファの作成に失敗しました(Error Code(80004005))"}},
                      MessageCase{"Params3D",
                                  Stage::Bind,
                                  "Buffer3D.SetAllParameters",
                                  false,
                                  true,
                                  {"Params3Dに指定されたパラメータが不適切です(Error Code(80004005))"}},
                      MessageCase{"RebindRelease3D",
                                  Stage::Rebind,
                                  "Release.Buffer3D",
                                  false,
                                  true,
                                  {"setWaveData 3Dサウンドバッファの解放に失敗しました(Error Code(1))"}},
                      MessageCase{"RebindRelease",
                                  Stage::Rebind,
                                  "Release.Secondary",
                                  false,
                                  false,
                                  {"setWaveData サウンドバッファの解放に失敗しました(Error Code(1))"}},
                      MessageCase{"WaveRelease",
                                  Stage::FreeWave,
                                  "Release.Secondary",
                                  false,
                                  false,
                                  {"二次バッファの解放に失敗しました(Error Code(1))"}},
                      MessageCase{"ListenerRelease",
                                  Stage::Destroy,
                                  "Release.Listener",
                                  true,
                                  false,
                                  {"DirectSound3D Listnerの解放に失敗しました(Error Code(1))"}},
                      MessageCase{"PrimaryRelease",
                                  Stage::Destroy,
                                  "Release.Primary",
                                  false,
                                  false,
                                  {"一次バッファの解放に失敗しました(Error Code(1))"}},
                      MessageCase{"DeviceRelease",
                                  Stage::Destroy,
                                  "Release.Device",
                                  false,
                                  false,
                                  {"DirectSoundの解放に失敗しました(Error Code(1))"}},
                      // A channel going away with its component does not look at the counts.
                      MessageCase{"ChannelRelease", Stage::Destroy, "Release.Secondary", false, false, {}},
                      MessageCase{"ChannelRelease3D", Stage::Destroy, "Release.Buffer3D", false, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed release during teardown must reach the caller as an exception without cutting the
// teardown short. That needs a destructor declared to let exceptions out; with the default
// noexcept the throw would end the process.
TEST_F(DDSDTest, FailedTeardownRaisesAndReleasesTheRest) {
    // Made with new so that the destructor runs inside EXPECT_THROW. A local variable would throw
    // at the end of its scope, out of the macro's reach.
    auto* ddsd = new TDDSD(&window_, device_.Creator(), dir_.string());
    // Logging, raising and halting are all selected. The log line is written, then the exception
    // leaves before the halt is reached, so halts_ stays 0.
    Load(*ddsd, sound::dsoHaltOnError | sound::dsoDebugMessage | sound::dsoExceptOnError);
    device_.Fail("Release.Primary", 1);
    EXPECT_THROW(delete ddsd, sound::EDDSD);
    EXPECT_EQ(Log(), LogOf({"一次バッファの解放に失敗しました(Error Code(1))"}));
    EXPECT_EQ(halts_, 0);
    EXPECT_EQ(device_.LiveObjects(), 1);  // only the primary, which the device says is still held
}

// A failing DirectSoundCreate is the one device failure that is never reported, even with all
// three options on. Channels and waves can still be created and used, but nothing they do reaches
// the device.
TEST_F(DDSDTest, WithoutADeviceEverythingIsSilent) {
    const std::string path = Write("w.wav", SimpleWave(11025, 64));
    // Armed before the component exists, so the very first attempt to open a device meets the
    // failure.
    device_.Fail("DirectSoundCreate", plat::DSERR_NODRIVER);
    {
        TDDSD ddsd = MakeDDSD();
        Load(ddsd, sound::dsoHaltOnError | sound::dsoDebugMessage | sound::dsoExceptOnError);
        EXPECT_FALSE(ddsd.Initialized());
        // Channels are built even without a device, so callers need no null check of their own on
        // a valid index.
        sound::TDDSDChannel* channel = ddsd.Channel(0);
        ASSERT_NE(channel, nullptr);
        // Neither file is opened, so the missing one is not reported either.
        sound::TDDSDWaveData wave(ddsd, path);
        sound::TDDSDWaveData missing(ddsd, (dir_ / "missing.wav").string());
        EXPECT_EQ(wave.Buffer(), nullptr);
        // With a device, binding a wave that has no buffer is reported as a failed duplicate
        // (kNullDuplicate). Here the same call has to stay quiet.
        channel->setWaveData(&wave);
        channel->Stop();
        channel->Play();
        EXPECT_EQ(channel->Buffer(), nullptr);
    }
    // Checked after the block, so it also shows that teardown released nothing: the failed
    // creation is still the only call.
    EXPECT_EQ(device_.Ops(), (Ops{"DirectSoundCreate"}));
    EXPECT_FALSE(LogExists());
    EXPECT_EQ(halts_, 0);
}

// Valid indexes run from 0 to one below the number of channels that loading built. Any other index
// gives null and a report naming the allowed range.
TEST_F(DDSDTest, ChannelIndexIsCheckedAgainstTheChannelsBuilt) {
    TDDSD ddsd = MakeDDSD();
    Load(ddsd, sound::dsoDebugMessage, 2);
    EXPECT_NE(ddsd.Channel(0), nullptr);
    EXPECT_NE(ddsd.Channel(1), nullptr);
    EXPECT_NE(ddsd.Channel(0), ddsd.Channel(1));
    EXPECT_EQ(ddsd.Channel(2), nullptr);
    // The largest unsigned index must not slip past the check. The message prints it as a signed
    // number, hence the -1 in the expected log.
    EXPECT_EQ(ddsd.Channel(0xFFFFFFFFu), nullptr);
    // Writing the property later does not make more channels reachable.
    ddsd.ChannelCount = 5;
    EXPECT_EQ(ddsd.Channel(3), nullptr);

    TDDSD unloaded = MakeDDSD();
    // Has to be set again although ddsd already chose logging: constructing a second component
    // puts the shared flags back to halting only.
    unloaded.SetDebugOption(sound::dsoDebugMessage);
    EXPECT_EQ(unloaded.Channel(0), nullptr);

    // The upper bound printed is the built count minus one. Two channels give 0 to 1, still so
    // after ChannelCount was set to 5, and the component that never loaded has none, giving 0 to
    // -1.
    EXPECT_EQ(Log(), LogOf({"チャンネル番号2は無効です、0～1の範囲で指定してください",
                            "チャンネル番号-1は無効です、0～1の範囲で指定してください",
                            "チャンネル番号3は無効です、0～1の範囲で指定してください",
                            "チャンネル番号0は無効です、0～-1の範囲で指定してください"}));
    EXPECT_EQ(halts_, 0);
}

// A bad index is a halting error, unlike a plain ReportError. Since the routine installed by the
// tests returns, the call goes on and still answers null.
TEST_F(DDSDTest, InvalidChannelHaltsWhenSelected) {
    TDDSD ddsd = MakeDDSD();
    Load(ddsd, sound::dsoHaltOnError);
    EXPECT_EQ(ddsd.Channel(2), nullptr);  // our halt routine returns
    EXPECT_EQ(halts_, 1);
    EXPECT_FALSE(LogExists());
}

// The game: two channels, halting only, two waves bound to channels 0 and 1,
// cues as stop-then-play, waves freed before the component.
TEST_F(DDSDTest, GameLifeReportsNothing) {
    const std::string damage = Write("tdam.wav", SimpleWave(22050, 4410));
    const std::string medicine = Write("med.wav", SimpleWave(11025, 2001));
    {
        TDDSD ddsd = MakeDDSD();
        Load(ddsd, sound::dsoHaltOnError, 2);
        auto damageWave = std::make_unique<sound::TDDSDWaveData>(ddsd, damage);
        auto medicineWave = std::make_unique<sound::TDDSDWaveData>(ddsd, medicine);
        ddsd.Channel(0)->setWaveData(damageWave.get());
        ddsd.Channel(1)->setWaveData(medicineWave.get());
        device_.ClearCalls();
        // Channel 0 comes twice in a row, so a cue that is triggered again has to start over. Each
        // turn gives Stop, a move to position 0 and Play, which makes nine calls for the three
        // turns.
        for (std::uint32_t channel : {0u, 0u, 1u}) {
            ddsd.Channel(channel)->Stop();
            ddsd.Channel(channel)->Play();
        }
        EXPECT_EQ(device_.Ops(), (Ops{"Stop", "SetCurrentPosition", "Play", "Stop", "SetCurrentPosition", "Play",
                                      "Stop", "SetCurrentPosition", "Play"}));
        EXPECT_EQ(device_.Calls()[1].detail, "pos=0");
        // Both waves are freed while their channels are still bound to them, and no report may
        // follow from it.
        medicineWave.reset();
        damageWave.reset();
    }
    EXPECT_EQ(halts_, 0);
    EXPECT_FALSE(LogExists());
    EXPECT_EQ(device_.LiveObjects(), 0);
}

// A wave file the game cannot read stays silent until it is bound; the
// failed duplicate then ends the program.
TEST_F(DDSDTest, GameHaltsWhenBindingAWaveThatDidNotLoad) {
    TDDSD ddsd = MakeDDSD();
    Load(ddsd, sound::dsoHaltOnError, 2);
    const std::string missing = (dir_ / "tdam.wav").string();
    // A proper RIFF/WAVE file whose only chunk is data, so the loader fails on the absent fmt
    // chunk. The other path names a file that was never written.
    const std::string broken = Write("med.wav", Riff("WAVE", Chunk("data", Samples(8))));
    sound::TDDSDWaveData damage(ddsd, missing);
    sound::TDDSDWaveData medicine(ddsd, broken);
    // Two files have failed to load by now, yet nothing halted, because load errors of this kind
    // are only reported.
    EXPECT_EQ(halts_, 0);
    ddsd.Channel(0)->setWaveData(&damage);
    EXPECT_EQ(halts_, 1);
    // The halt tells what went wrong with each file, then the failed step.
    ASSERT_EQ(haltMessages_.size(), 1u);
    // One halt, three reports joined by line breaks, oldest first. The text about med.wav is
    // included although that wave was never bound: the halt tells what was reported so far, not
    // just what concerns its own wave.
    EXPECT_EQ(haltMessages_[0], missing + "が、見つかりません\n" + broken +
                                    "には、fmtチャンクが有りません\n"
                                    "setWaveData サウンドバッファの複製に失敗しました(Error Code(80070057))");
}

}  // namespace
}  // namespace sound_test
