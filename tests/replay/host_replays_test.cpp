// Replays as every host makes and plays them, through the shell: a run
// recorded from what the game read and kept beside the score, watched again
// (from a file, or the best game by R on the title screen), fast-forwarded;
// today's game, by D on the title screen, recorded with its day.
// The headless host stands for all of them; the game runs whole (RunGame).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "game/run_game.h"
#include "platform/host/kept_replay.h"
#include "platform/storage/save_location.h"
#include "replay/replay_check.h"
#include "tests/support/game_fixture.h"

namespace {

using namespace gametest;

// A picture's pixels folded into one number.
std::uint64_t Digest(const plat::TBitmap& b) {
    std::uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) h = (h ^ (b.ScanLine(y)[x] & 0xFFFFFF)) * 1099511628211ull;
    return h;
}

std::optional<replay::Replay> ReadReplay(const fs::path& path) {
    if (!fs::exists(path)) return std::nullopt;
    std::string error;
    auto r = replay::Parse(ReadBytes(path), error);
    EXPECT_TRUE(r) << path << ": " << error;
    return r;
}

class HostReplays : public ::testing::Test {
protected:
    fs::path Kept(const std::string& name) { return folder.path() / "replays" / name; }

    // A host on the folder that keeps its replays beside sav.dat, as the
    // desktop hosts do.
    std::unique_ptr<plat::HeadlessHost> NewHost(std::uint32_t seed) {
        auto host = std::make_unique<plat::HeadlessHost>();
        host->SetExeDir(folder.path().string());
        host->SetQuiet(true);
        host->SetClockSeed(seed);
        host->SetIdleBudget(40000);
        const std::string sav = (folder.path() / "sav.dat").string();
        host->KeepReplaysIn(std::make_unique<plat::FileStoreInNewFolder>(plat::ReplayPathBeside(sav, "last.pkr")),
                            std::make_unique<plat::FileStoreInNewFolder>(plat::ReplayPathBeside(sav, "best.pkr")));
        return host;
    }

    // Plays one game as a player would, through key events: Space starts it,
    // the player runs right and left a while, mutes the sound, then stands
    // still until hit. Closes the window once the game is over and kept (or
    // said not to be).
    // Returns the game-over frame's picture. `titleFrames`: how long the
    // player stands on the title screen first.
    std::uint64_t PlayOneGame(plat::HeadlessHost& host, int titleFrames = 2) {
        int idle = 0;
        std::uint64_t overPicture = 0;
        host.OnMessages([&] {
            host.Advance(game::kFrameInterval);  // every idle event a frame
            ++idle;
            switch (idle - titleFrames + 2) {
                case 3: host.KeyEvent(plat::Key::Space, plat::kNoMods, true); break;
                case 6: host.KeyEvent(plat::Key::Space, plat::kNoMods, false); break;
                case 20: host.KeyEvent(plat::Key::Right, plat::kNoMods, true); break;
                case 60: host.PressKey(plat::Key::M); break;
                case 90: host.KeyEvent(plat::Key::Left, plat::kNoMods, true); break;
                case 95: host.KeyEvent(plat::Key::Right, plat::kNoMods, false); break;
                case 200: host.KeyEvent(plat::Key::Left, plat::kNoMods, false); break;
                default: break;
            }
            if (overPicture == 0 && (fs::exists(Kept("last.pkr")) || !host.Lines().empty())) {
                overPicture = Digest(host.LastFrame());
                host.Close();
            }
        });
        EXPECT_EQ(game::RunGame(host), 0);
        return overPicture;
    }

    GameFolder folder;
};

TEST_F(HostReplays, ARunIsRecordedAsTheGameSawItAndKeptAsTheLastAndTheBestGame) {
    auto host = NewHost(4242);
    const std::uint64_t overPicture = PlayOneGame(*host);
    EXPECT_TRUE(host->Errors().empty());
    const auto last = ReadReplay(Kept("last.pkr"));
    ASSERT_TRUE(last);
    EXPECT_EQ(*last, host->Recording());
    EXPECT_EQ(last->seed, 4242u);
    EXPECT_EQ(last->best, 0);
    EXPECT_GT(last->score, 0);
    EXPECT_EQ(ReadBytes(folder.path() / "sav.dat"), std::to_string(last->score) + "\r\n");
    // Space, right, both, left, nothing: what the game read, never M.
    ASSERT_GE(last->changes.size(), 4u);
    EXPECT_EQ(last->changes[0].keys, replay::kKeySpace);
    // The same game, played from the file, ends where and as it ended.
    const replay::Verdict v = replay::Check(*last, folder.path().string(), 100000);
    EXPECT_TRUE(v.ok) << v.reason;
    // It beat the best score shown: it is the best game too.
    EXPECT_EQ(ReadReplay(Kept("best.pkr")), last);
    EXPECT_NE(overPicture, 0u);

    // A second game on a best score it does not beat is the last game only.
    fs::remove(Kept("last.pkr"));
    auto again = NewHost(4242);
    PlayOneGame(*again);
    const auto second = ReadReplay(Kept("last.pkr"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->best, last->score);
    EXPECT_EQ(second->score, last->score);
    EXPECT_EQ(ReadReplay(Kept("best.pkr")), last);
    EXPECT_TRUE(replay::Check(*second, folder.path().string(), 100000).ok);
}

TEST_F(HostReplays, AReplayThatCannotBeKeptIsSaidOnceAndTheScoreIsStillSaved) {
    WriteBytes(folder.path() / "replays", "a file where the folder would be");
    auto host = NewHost(7);
    PlayOneGame(*host);
    EXPECT_TRUE(host->Errors().empty());
    // Neither the last game nor the best could be kept: one line.
    ASSERT_EQ(host->Lines().size(), 1u);
    EXPECT_NE(host->Lines()[0].find("The game's replay was not kept"), std::string::npos) << host->Lines()[0];
    EXPECT_NE(ReadBytes(folder.path() / "sav.dat"), "0\r\n");
    EXPECT_EQ(ReadBytes(folder.path() / "replays"), "a file where the folder would be");
}

// What a watch saw: the replay's last frame, and the ms the clock moved
// until it was shown.
struct Watched {
    std::uint64_t overPicture = 0;  // the replay's last frame
    std::uint64_t waitedToEnd = 0;  // ms the clock moved until it was shown
    bool marked = false;            // the window's picture bore the replay's mark
    bool unmarkedAfter = false;     // and the next run's did not
};

// The frames a replay spends on the title screen: up to the one that read Space.
std::uint32_t TitleFrames(const replay::Replay& r) {
    for (const replay::KeyChange& c : r.changes)
        if (c.keys & replay::kKeySpace) return c.frame + 1;
    return r.frames;
}

TEST_F(HostReplays, AWatchedReplayPlaysTheGameAgainWithoutThePlayerAndWritesNothing) {
    auto recorder = NewHost(99);
    const std::uint64_t recordedPicture = PlayOneGame(*recorder);
    const auto r = ReadReplay(Kept("last.pkr"));
    ASSERT_TRUE(r);
    const std::string sav = ReadBytes(folder.path() / "sav.dat");
    fs::remove(Kept("best.pkr"));

    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast-forwarded" : "at the game's pace");
        auto host = NewHost(1);
        ASSERT_TRUE(host->Watch(*r));
        Watched w;
        std::uint64_t idle = 0;
        host->OnMessages([&] {
            // The clock moves only as the game waits: it measures the pace.
            if (++idle == 2) {
                host->KeyEvent(plat::Key::Left, plat::kNoMods, true);
                host->KeyEvent(plat::Key::Space, plat::kNoMods, true);
                if (fast) host->KeyEvent(plat::Key::F, plat::kNoMods, true);
            }
            if (host->FormsCreated() == 1 && host->PresentCount() == r->frames && w.overPicture == 0) {
                w.overPicture = Digest(host->LastFrame());
                w.waitedToEnd = host->WaitedMs();
            }
            if (host->FormsCreated() == 1 && host->PresentCount() == 10)
                w.marked = Digest(host->ScreenPicture()) != Digest(host->LastFrame());
            if (host->FormsCreated() == 2) {
                w.unmarkedAfter = &host->ScreenPicture() == &host->LastFrame();
                host->Close();
            }
        });
        EXPECT_EQ(game::RunGame(*host), 0);
        EXPECT_TRUE(host->Errors().empty());
        EXPECT_EQ(w.overPicture, recordedPicture);
        EXPECT_TRUE(w.marked);
        EXPECT_TRUE(w.unmarkedAfter);
        // Then a fresh title screen: a new run that plays, not watches.
        EXPECT_EQ(host->FormsCreated(), 2);
        EXPECT_FALSE(host->Watching());
        // Paced from the game's start: the title screen passed at once.
        const double pace = double(w.waitedToEnd) / double(r->frames - TitleFrames(*r));
        EXPECT_NEAR(pace, fast ? game::kFrameInterval / 4.0 : game::kFrameInterval, 0.05);
        // Its last frame stood two seconds (at the game's pace) first.
        const std::uint64_t after = host->WaitedMs() - w.waitedToEnd;
        EXPECT_GE(after, std::uint64_t(plat::HostShell::kWatchEndMs) - game::kFrameInterval);
        EXPECT_LE(after, std::uint64_t(plat::HostShell::kWatchEndMs) + game::kFrameInterval);
        // Nothing written: the score, the kept games.
        EXPECT_EQ(ReadBytes(folder.path() / "sav.dat"), sav);
        EXPECT_EQ(ReadReplay(Kept("last.pkr")), r);
        EXPECT_FALSE(fs::exists(Kept("best.pkr")));
    }
}

TEST_F(HostReplays, AWatchedGameThatWaitedOnItsTitleShowsItsPlayAtOnce) {
    // Thirty seconds on the title screen before Space.
    constexpr int kTitleFrames = 30000 / game::kFrameInterval;
    auto recorder = NewHost(77);
    const std::uint64_t recordedPicture = PlayOneGame(*recorder, kTitleFrames);
    const auto r = ReadReplay(Kept("last.pkr"));
    ASSERT_TRUE(r);
    ASSERT_GE(TitleFrames(*r), std::uint32_t(kTitleFrames));

    auto host = NewHost(1);
    ASSERT_TRUE(host->Watch(*r));
    std::uint64_t waitedToPlay = 0, shownAtEnd = 0, overPicture = 0;
    bool skippedUnseen = true;
    host->OnMessages([&] {
        if (host->FormsCreated() != 1) return host->Close();
        if (host->SkippingTitle()) skippedUnseen = skippedUnseen && host->ShownCount() == 0;
        if (host->ShownCount() == 1) waitedToPlay = host->WaitedMs();
        if (host->PresentCount() == r->frames && overPicture == 0) {
            overPicture = Digest(host->LastFrame());
            shownAtEnd = host->ShownCount();
        }
    });
    EXPECT_EQ(game::RunGame(*host), 0);
    EXPECT_TRUE(host->Errors().empty());
    EXPECT_TRUE(skippedUnseen);
    // The first picture is the game's, two frames' waits on (the frame
    // that leaves the title, the first of play); then every frame is shown,
    // and the game ends as it was played.
    EXPECT_LE(waitedToPlay, std::uint64_t(2 * game::kFrameInterval));
    EXPECT_EQ(shownAtEnd, r->frames - TitleFrames(*r));
    EXPECT_EQ(overPicture, recordedPicture);
}

TEST_F(HostReplays, EscapeEndsAWatchedGameAtAFreshTitleScreen) {
    auto recorder = NewHost(12);
    PlayOneGame(*recorder);
    const auto r = ReadReplay(Kept("last.pkr"));
    ASSERT_TRUE(r);
    const std::string sav = ReadBytes(folder.path() / "sav.dat");

    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        auto host = NewHost(3);
        ASSERT_TRUE(host->Watch(*r));
        int idle = 0;
        bool secondWatching = true;
        std::uint32_t framesWatched = 0;
        host->OnMessages([&] {
            host->Advance(game::kFrameInterval);
            if (host->FormsCreated() == 2) {
                secondWatching = host->Watching();
                return host->Close();
            }
            if (++idle == 40) {
                if (paused) host->PressKey(plat::Key::P);
                framesWatched = std::uint32_t(host->PresentCount());
                host->PressKey(plat::Key::Escape);
            }
        });
        EXPECT_EQ(game::RunGame(*host), 0);
        EXPECT_LT(framesWatched, r->frames);
        // A new run that plays, not paused, and nothing written.
        EXPECT_EQ(host->FormsCreated(), 2);
        EXPECT_FALSE(secondWatching);
        EXPECT_FALSE(host->Paused());
        EXPECT_EQ(ReadBytes(folder.path() / "sav.dat"), sav);
        EXPECT_EQ(ReadReplay(Kept("last.pkr")), r);
    }
}

TEST_F(HostReplays, RWatchesTheKeptBestGameFromTheTitleScreenOnly) {
    // None kept yet: a line says so, and the window a while over the title
    // screen, which stays; the game's frames never show it.
    {
        auto host = NewHost(5);
        int idle = 0;
        std::uint32_t pressedAt = 0;
        std::vector<bool> noticed;  // each frame after R: the window differs from the frame
        host->OnMessages([&] {
            host->Advance(game::kFrameInterval);
            if (++idle == 5) {
                host->PressKey(plat::Key::R);
                pressedAt = host->timeGetTime();
                EXPECT_NE(Digest(host->ScreenPicture()), Digest(host->LastFrame()));
            }
            if (idle > 5) noticed.push_back(&host->ScreenPicture() != &host->LastFrame());
            if (idle > 5 && !noticed.back()) host->Close();
        });
        game::RunGame(*host);
        EXPECT_EQ(host->FormsCreated(), 1);
        ASSERT_FALSE(host->Lines().empty());
        EXPECT_NE(host->Lines().back().find("best game cannot be watched"), std::string::npos)
            << host->Lines().back();
        ASSERT_GE(noticed.size(), 2u);
        EXPECT_TRUE(std::all_of(noticed.begin(), noticed.end() - 1, [](bool n) { return n; }));
        const std::uint32_t stood = host->timeGetTime() - pressedAt;
        EXPECT_GE(stood, std::uint32_t(plat::ScreenMarks::kNoticeMs));
        EXPECT_LE(stood, std::uint32_t(plat::ScreenMarks::kNoticeMs + game::kFrameInterval));
    }
    auto recorder = NewHost(31);
    PlayOneGame(*recorder);
    const auto best = ReadReplay(Kept("best.pkr"));
    ASSERT_TRUE(best);

    auto host = NewHost(5);
    int idle = 0;
    int thirdRun = 0;
    bool watched = false;
    std::uint32_t seedSeen = 0;
    host->OnMessages([&] {
        host->Advance(game::kFrameInterval);
        ++idle;
        if (idle == 5) host->PressKey(plat::Key::R);
        if (host->FormsCreated() == 2 && !watched) {
            watched = host->Watching();
            seedSeen = host->Recording().seed;
        }
        // Back at the title screen; once the game is played, R does nothing.
        if (host->FormsCreated() < 3) return;
        ++thirdRun;
        if (thirdRun == 2 || thirdRun == 4) host->KeyEvent(plat::Key::Space, plat::kNoMods, thirdRun == 2);
        if (thirdRun % 20 == 10) host->PressKey(plat::Key::R);
        if (thirdRun == 300) host->Close();
    });
    game::RunGame(*host);
    EXPECT_TRUE(watched);
    EXPECT_EQ(seedSeen, best->seed);
    EXPECT_EQ(host->FormsCreated(), 3);
    EXPECT_TRUE(host->Errors().empty());
}

TEST_F(HostReplays, DOnTheTitleScreenPlaysTodaysGameWhoseReplayNamesItsDay) {
    // The host's wall clock a millisecond before 2027-01-05 begins in UTC;
    // the day's seed as docs/daily.md works it out.
    constexpr std::int64_t kLastMsOf20270104 = 1'799'107'199'999;
    constexpr std::uint32_t kSeedOf20270104 = 2615538474u;
    auto host = NewHost(5);
    host->SetUnixTimeMs(kLastMsOf20270104);
    int idle = 0;
    int dailyFrames = 0;
    int dailyOverAt = 0;
    bool titleUnmarked = false;
    bool dailyMarked = false;
    std::optional<replay::Day> todayOfThird;
    std::uint32_t seedOfThird = 0;
    bool thirdMarked = true;
    host->OnMessages([&] {
        host->Advance(game::kFrameInterval);
        ++idle;
        if (host->FormsCreated() == 1) {
            if (idle == 3) titleUnmarked = &host->ScreenPicture() == &host->LastFrame();
            if (idle == 5) host->PressKey(plat::Key::D);
            return;
        }
        if (host->FormsCreated() == 2) {
            ++dailyFrames;
            if (dailyFrames == 3) dailyMarked = Digest(host->ScreenPicture()) != Digest(host->LastFrame());
            if (dailyFrames == 5 || dailyFrames == 8)
                host->KeyEvent(plat::Key::Space, plat::kNoMods, dailyFrames == 5);
            // In the game, D starts nothing.
            if (dailyFrames == 40) host->PressKey(plat::Key::D);
            if (dailyOverAt == 0 && fs::exists(Kept("last.pkr"))) dailyOverAt = idle;
            // Play again, after the game over: an ordinary game once more.
            if (dailyOverAt != 0 && idle == dailyOverAt + 100) host->PressKey(plat::Key::Enter);
            return;
        }
        todayOfThird = host->Today();
        seedOfThird = host->Recording().seed;
        thirdMarked = &host->ScreenPicture() != &host->LastFrame();
        host->Close();
    });
    EXPECT_EQ(game::RunGame(*host), 0);
    EXPECT_TRUE(host->Errors().empty());
    EXPECT_TRUE(titleUnmarked);
    EXPECT_TRUE(dailyMarked) << "the window marks today's game";
    EXPECT_NE(dailyOverAt, 0);
    EXPECT_EQ(host->FormsCreated(), 3);

    const std::string bytes = ReadBytes(Kept("last.pkr"));
    EXPECT_EQ(bytes.rfind("pikotama-replay 2\nseed 2615538474\ndaily 2027-01-04\n", 0), 0u) << bytes;
    const auto daily = ReadReplay(Kept("last.pkr"));
    ASSERT_TRUE(daily);
    EXPECT_EQ(daily->seed, kSeedOf20270104);
    EXPECT_EQ(daily->day, (replay::Day{2027, 1, 4}));
    const replay::Verdict v = replay::Check(*daily, folder.path().string(), 100000);
    EXPECT_TRUE(v.ok) << v.reason;

    EXPECT_FALSE(todayOfThird);
    EXPECT_EQ(seedOfThird, 5u);
    EXPECT_FALSE(thirdMarked);
}

TEST_F(HostReplays, TodaysGameWithAClockOutsideTheCalendarIsRefusedWithALineAndANotice) {
    auto host = NewHost(5);
    host->SetUnixTimeMs(-62'135'596'800'001);  // a millisecond before 0001-01-01
    int idle = 0;
    bool noticed = false;
    host->OnMessages([&] {
        host->Advance(game::kFrameInterval);
        if (++idle == 5) {
            host->PressKey(plat::Key::D);
            noticed = &host->ScreenPicture() != &host->LastFrame();
        }
        if (idle == 20) host->Close();
    });
    game::RunGame(*host);
    EXPECT_EQ(host->FormsCreated(), 1);
    EXPECT_TRUE(noticed);
    ASSERT_EQ(host->Lines().size(), 1u);
    EXPECT_NE(host->Lines()[0].find("Today's game cannot be played"), std::string::npos) << host->Lines()[0];
}

}  // namespace
