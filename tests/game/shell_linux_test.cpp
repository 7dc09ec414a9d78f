// Start-up, pacing, frame dispatch and shutdown of the form.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>

#include <vector>

#include "runtime/exception.h"
#include "tests/support/game_fixture.h"

namespace {

using namespace gametest;

// Runs `f`, failing instead of hanging when it blocks on a pipe at `path`.
template <class F>
void WithoutBlockingOn(const fs::path& path, F f) {
    // The async policy gives `f` a thread of its own. A deferred run would not start until get(),
    // and the wait could not time it.
    auto run = std::async(std::launch::async, f);
    if (run.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        ADD_FAILURE() << "blocked on " << path;
        ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));  // lets the blocked open go on
    }
    // Joins the thread and passes on an exception from `f`. It would hang here if the pipe had not
    // been given a writer after the timeout.
    run.get();
}

TEST_F(GameTest, StartUpLeavesTheGameOnItsTitleScreen) {
    Start({}, 1);
    EXPECT_TRUE(S().TitleMode);
    EXPECT_FALSE(S().GameOverMode);
    EXPECT_EQ(S().HP, 1);
    EXPECT_EQ(S().PlayerSize, 24);
    // Half of 300 + 24, the field's and the player's width.
    EXPECT_EQ(S().PlayerX, 162);
    EXPECT_EQ(S().PlayerY, 100);
    EXPECT_EQ(S().PlayerStep, 2);
    EXPECT_EQ(S().HighScore, 0);
    EXPECT_EQ(S().Score, 0);
    EXPECT_EQ(S().FrameCount, 0);
    // The title variant is the run's first draw.
    game::Random r;
    r.seed = 1;
    EXPECT_EQ(S().TitleVariant, r(3));
    // Equal seeds show that start-up drew once and no more.
    EXPECT_EQ(form->Rng().seed, r.seed);
    EXPECT_EQ(form->Back().Width(), 300);
    EXPECT_EQ(form->Back().Height(), 403);
    EXPECT_EQ(form->Back().Canvas().Font.Color, plat::clLime);
    EXPECT_EQ(form->Back().Canvas().Font.Height, -15);
    EXPECT_EQ(host.Form().caption, "ピコタマ 1.0");
}

TEST_F(GameTest, PlayerStartsAtHalfTheSumRoundedToEven) {
    // 325 / 2 = 162.5 goes down to 162, while 327 / 2 = 163.5 goes up to 164; rounding halves
    // upwards would put the 25-pixel player at 163.
    for (auto [width, x] : {std::pair{24, 162}, {25, 162}, {27, 164}, {23, 162}}) {
        SpriteSizes sz;
        sz.playerW = width;
        form.reset();
        Start(sz);
        EXPECT_EQ(S().PlayerX, x) << "player " << width << " wide";
    }
}

TEST_F(GameTest, FramesAreAtLeastFourteenMillisecondsApart) {
    Start();
    host.SetTime(14);
    form->AEIdle();
    EXPECT_EQ(host.PresentCount(), 1u);

    // The idle event that comes too early spends the missing 1 ms waiting and returns without a
    // frame; the frame belongs to the next event.
    host.SetTime(14 + 13);
    form->AEIdle();
    EXPECT_EQ(host.PresentCount(), 1u) << "13 ms: no frame";
    EXPECT_EQ(host.Waits(), 1u);
    EXPECT_EQ(host.timeGetTime(), 14u + 14u) << "13 ms: waits until the frame is due, not longer";

    form->AEIdle();
    EXPECT_EQ(host.PresentCount(), 2u) << "14 ms: a frame";
    EXPECT_EQ(S().LastTime, 28u);

    // The counter wraps after 2^32 ms without harm, the wait included.
    S().LastTime = 0xFFFFFFFFu - 5;
    // 4 ms have passed since LastTime, so 10 are left: 2^32 - 2 + 10 wraps to 8. Unsigned
    // subtraction then gives 14 across the wrap, and the frame runs.
    host.SetTime(0xFFFFFFFFu - 1);
    form->AEIdle();
    EXPECT_EQ(host.PresentCount(), 2u);
    EXPECT_EQ(host.timeGetTime(), 8u);
    form->AEIdle();
    EXPECT_EQ(host.PresentCount(), 3u);
    EXPECT_EQ(S().LastTime, 8u);

    // A long pause runs one frame, not the missed ones.
    host.SetTime(8 + 5000);
    form->AEIdle();
    form->AEIdle();
    EXPECT_EQ(host.PresentCount(), 4u);
    EXPECT_EQ(host.timeGetTime(), 8u + 5000u + 14u) << "then the normal rhythm from the late frame on";
}

TEST_F(GameTest, AWaitingGameRunsAFrameEveryFourteenMilliseconds) {
    Start();
    host.SetTime(1000);
    std::vector<std::uint32_t> starts;
    const std::uint64_t events = host.RunIdleEvents(2000, [&] {
        const std::uint64_t before = host.PresentCount();
        // Read before the handler runs, since a wait inside it moves the clock.
        const std::uint32_t now = host.timeGetTime();
        form->AEIdle();
        if (host.PresentCount() != before) starts.push_back(now);
    });
    EXPECT_EQ(events, 2000u) << "the handler never lets the loop wait for a message";
    // Only the waits move this clock: each one ends exactly when a frame is
    // due, so every other idle event is a frame (71.4 frames a second).
    ASSERT_EQ(starts.size(), 1000u);
    // LastTime is still 0 at 1000 ms, so the first event is a frame at once; the second waits
    // until 1014 and the third is the next frame.
    EXPECT_EQ(starts.front(), 1000u);
    for (std::size_t i = 1; i < starts.size(); ++i) ASSERT_EQ(starts[i] - starts[i - 1], 14u) << "frame " << i;
    EXPECT_EQ(host.Waits(), 1000u);
    EXPECT_EQ(host.WaitedMs(), 1000u * 14u);
}

TEST_F(GameTest, SpaceStartsTheGameFromTheNextFrame) {
    Start();
    Frame();
    EXPECT_TRUE(S().TitleMode);
    // Values a fresh game must not have, so the checks below show that Space resets them.
    S().Blocks.fill(1);
    S().HP = 7;
    Frame(plat::HeadlessHost::kKeySpace);
    EXPECT_FALSE(S().TitleMode) << "the Space frame is still a title frame";
    EXPECT_EQ(S().FrameCount, 0);
    EXPECT_EQ(S().HP, 1);
    // Parked values: -1000 lies far above the limit for live objects, and a radius of 0 marks a
    // spark that is not in use.
    for (auto& o : S().Objs) EXPECT_EQ(o.Y, -1000);
    for (auto& st : S().Stars) EXPECT_EQ(st.Y, -199);
    for (auto& sp : S().Sparks) EXPECT_EQ(sp.Radius, 0);
    for (int b : S().Blocks) EXPECT_EQ(b, 0);
    Frame();
    EXPECT_EQ(S().FrameCount, 1) << "play frames from the next frame on";
}

TEST_F(GameTest, AFrameStartingWithoutHitPointsIsGameOverForGood) {
    Start();
    StartGame();
    Frame();
    S().HP = 0;
    Frame();
    EXPECT_TRUE(S().GameOverMode);
    const int frames = S().FrameCount;
    // Hit points alone would let a play frame run; the game-over mode is tested regardless of
    // them, and FrameCount stands still.
    S().HP = 5;  // nothing leads back
    Frame();
    EXPECT_TRUE(S().GameOverMode);
    EXPECT_EQ(S().FrameCount, frames);
}

TEST_F(GameTest, GameOverWritesABetterScoreOnEveryFrameAndNothingElse) {
    Start();
    const auto sav = folder->path() / "sav.dat";
    // The second line would be lost in any rewrite, so its presence shows that the file was not
    // touched.
    WriteBytes(sav, "12\r\nsecond line\r\n");
    StartGame();
    S().Score = 12;
    S().HighScore = 12;
    S().HP = 0;
    Frame();
    EXPECT_EQ(ReadBytes(sav), "12\r\nsecond line\r\n") << "an equal score is not written";
    // 57 beats the 12 read at start. HighScore stays 12 in memory, so the comparison holds again
    // on later game-over frames, and a file changed in between is put right.
    S().Score = 57;
    Frame();
    EXPECT_EQ(ReadBytes(sav), "57\r\n");
    WriteBytes(sav, "x");
    Frame();
    EXPECT_EQ(ReadBytes(sav), "57\r\n") << "written again on the next game-over frame";
    // A file that already holds the bytes is left as it is, not copied anew every frame.
    const auto inode =
        fs::status(sav).type() == fs::file_type::regular ? std::filesystem::hard_link_count(sav) : 0;
    struct stat before {
    }, after{};
    ::stat(sav.c_str(), &before);
    Frame();
    ::stat(sav.c_str(), &after);
    // Equal contents alone would not tell a skipped save from a repeated one; the same inode shows
    // that no new file took the old one's place.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(inode, 1u);
    EXPECT_EQ(S().HighScore, 12) << "the run keeps the score it read";
}

// Checking whether the file already holds the bytes reads it: a folder or a
// pipe in its place is refused with the read error, at once, and shown once.
TEST_F(GameTest, AFailingSaveIsReportedOnceAndRetried) {
    // A function rather than a stored path, because Start runs again for the second maker and the
    // path is to be that of the current folder.
    const auto sav = [&] { return folder->path() / "sav.dat"; };
    const std::function<void(const fs::path&)> makers[] = {
        [](const fs::path& p) { fs::create_directory(p); },
        [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
    };
    for (const auto& make : makers) {
        Start();
        StartGame();
        S().Score = 5;
        S().HP = 0;
        // The name must be free, as mkfifo fails on an existing file.
        fs::remove(sav());
        make(sav());
        int errors = 0;
        WithoutBlockingOn(sav(), [&] {
            // The first of these frames throws; the later ones fail to save as well but stay
            // silent, so the count ends at 1.
            for (int i = 0; i < 5; ++i) {
                try {
                    Frame();
                } catch (const plat::Exception& e) {
                    ++errors;
                    EXPECT_EQ(std::string(e.what()), "ファイル " + sav().string() + " は開けません");
                }
            }
        });
        EXPECT_EQ(errors, 1);
        EXPECT_TRUE(S().GameOverMode);
        // With the obstacle gone the next game-over frame saves the score without being told to,
        // so a failure reported once does not stop later attempts.
        fs::remove(sav());
        Frame();
        EXPECT_EQ(ReadBytes(sav()), "5\r\n");
    }
}

TEST(GameStartUp, ReportsAMissingOrBrokenSprite) {
    for (const char* name : {"e0.bmp", "my.bmp", "item.bmp", "wep.bmp", "block.bmp"}) {
        GameFolder folder;
        const auto file = folder.path() / "dat" / name;
        fs::remove(file);
        plat::HeadlessHost host;
        host.SetExeDir(folder.path().string());
        try {
            game::TForm1 form(host);
            // Reached when the constructor returns instead of throwing.
            ADD_FAILURE() << "missing " << name;
        } catch (const plat::Exception& e) {
            EXPECT_EQ(std::string(e.what()), "ファイル " + file.string() + " は開けません");
        }
        // The right first two bytes with no usable header behind them: the file opens, and it is
        // the decoding that fails. That message carries no file name.
        WriteBytes(file, "BM not really a bitmap");
        try {
            game::TForm1 form(host);
            ADD_FAILURE() << "broken " << name;
        } catch (const plat::Exception& e) {
            EXPECT_STREQ(e.what(), "ビットマップイメージが不正です");
        }
        // A failed start leaves the score file as it was, for both the missing and the broken
        // sprite.
        EXPECT_EQ(ReadBytes(folder.path() / "sav.dat"), "0\r\n");
    }
}

// The message quotes the file's line; the error is about the file, which
// stderr names.
TEST(GameStartUp, ABadScoreFileEndsStartUpUntouched) {
    GameFolder folder;
    const auto sav = folder.path() / "sav.dat";
    WriteBytes(sav, "lots\r\n");
    plat::HeadlessHost host;
    host.SetExeDir(folder.path().string());
    try {
        game::TForm1 form(host);
        ADD_FAILURE() << "started";
    } catch (const plat::Exception& e) {
        EXPECT_STREQ(e.what(), "'lots' is not a valid integer value");
        // The text shown to the player does not name the file, so the path travels with the
        // exception and is read back separately.
        EXPECT_EQ(plat::FileOf(e), sav.string());
    }
    EXPECT_EQ(ReadBytes(sav), "lots\r\n");
}

// A pipe in the file's place held start-up before any window or error box.
TEST(GameStartUp, APipeForAScoreFileIsRefusedAtOnce) {
    GameFolder folder;
    const auto sav = folder.path() / "sav.dat";
    fs::remove(sav);
    // Opening a pipe for reading normally waits for a writer, and none comes here.
    ASSERT_EQ(::mkfifo(sav.c_str(), 0644), 0);
    plat::HeadlessHost host;
    host.SetExeDir(folder.path().string());
    std::string error;
    // `error` is written on the other thread and read after the helper has joined it, so the two
    // do not race.
    WithoutBlockingOn(sav, [&] {
        try {
            game::TForm1 form(host);
        } catch (const plat::Exception& e) {
            error = e.what();
        }
    });
    EXPECT_EQ(error, "ファイル " + sav.string() + " は開けません");
}

// Without a device a missing wave is silence; with one, binding the wave that
// did not load halts the game. The halt says why before the game ends.
TEST(GameStartUp, AWaveThatDidNotLoadIsToldAndEndsTheGame) {
    // Thrown by the exit handler in place of ending the process. It is a type of its own, so it
    // cannot be mistaken for an error of the game.
    struct Exited {
        int code;
    };
    const std::string duplicateFailed = "setWaveData サウンドバッファの複製に失敗しました(Error Code(80070057))";
    for (const char* name : {"tdam.wav", "med.wav"}) {
        GameFolder folder;
        const auto wave = folder.path() / "dat" / name;
        // Empty bytes stand for a missing file; the other case has a RIFF header whose form type
        // is not WAVE.
        for (const auto& [bytes, why] : {std::pair{std::string(), "が、見つかりません"},
                                         {std::string("RIFF....AVI "), "は、WAVEファイルではありません"}}) {
            if (bytes.empty())
                fs::remove(wave);
            else
                WriteBytes(wave, bytes);
            plat::HeadlessHost host;
            host.SetExeDir(folder.path().string());
            host.SetQuiet(true);
            host.SetExit([](int code) { throw Exited{code}; });
            try {
                game::TForm1 form(host);
                ADD_FAILURE() << name << why;
            } catch (const Exited& e) {
                EXPECT_EQ(e.code, 1);
            }
            // One message holds both lines, the wave's own failure first and the failed duplicate
            // after it, so the player sees a single box that names the cause.
            EXPECT_EQ(host.Errors(), std::vector<std::string>{wave.string() + why + "\n" + duplicateFailed});
            EXPECT_EQ(ReadBytes(folder.path() / "sav.dat"), "0\r\n");
        }
    }
}

TEST(GameStartUpDeathTest, AWaveThatDidNotLoadEndsTheProgramWithOne) {
    GameFolder folder;
    fs::remove(folder.path() / "dat/tdam.wav");
    plat::HeadlessHost host;
    // The title is the prefix on stderr. The form is built directly here, without RunGame, so the
    // test sets it.
    host.SetTitle(game::kAppTitle);
    host.SetExeDir(folder.path().string());
    // No exit handler is set, so the process really ends; the statement runs in a child process,
    // and its stderr is matched as a regular expression.
    EXPECT_EXIT(game::TForm1 form(host), ::testing::ExitedWithCode(1), "ぴこたま: .*tdam.wavが、見つかりません\n");
}

TEST(GameStartUp, MissingWavesLeaveTheGameSilentButRunning) {
    GameFolder folder;
    fs::remove(folder.path() / "dat/tdam.wav");
    WriteBytes(folder.path() / "dat/med.wav", "RIFF....AVI ");
    plat::HeadlessHost host;
    host.SetExeDir(folder.path().string());
    // Without a device nothing is even opened; the game starts as usual.
    host.SetAudio([](const plat::GUID*, plat::IDirectSound** out, plat::IUnknown*) {
        *out = nullptr;
        // With no device there are no buffers to bind, so the halt of the tests above is not
        // reached although both waves are unusable.
        return plat::DSERR_NODRIVER;
    });
    game::TForm1 form(host);
    EXPECT_TRUE(form.State().TitleMode);
}

}  // namespace
