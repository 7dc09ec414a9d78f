// The replay file: what it accepts, what it refuses and why, and the keys of
// each frame.
#include "replay/replay_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using replay::KeyChange;
using replay::Replay;

constexpr const char* kHeader = "pikotama-replay 1\nseed 7\nbest 0\nscore 12\nframes 100\n";
// A daily game's: 2615538474 is DailySeed(2027-01-04).
constexpr const char* kDailyHeader =
    "pikotama-replay 2\nseed 2615538474\ndaily 2027-01-04\nbest 0\nscore 12\nframes 100\n";
constexpr replay::Day kDay{2027, 1, 4};

// The expected replay is written in field order: seed, best, score, frames, then the key changes
// as frame and key bits.
struct Good {
    const char* name;
    std::string bytes;
    Replay want;
};

TEST(ReplayParse, ReadsWhatItWouldWriteAndToleratesCrlf) {
    using namespace replay;
    const std::vector<Good> good = {
        {"no keys at all", std::string(kHeader) + "end\n", {7, 0, 12, 100, {}}},
        {"every letter, then none",
         std::string(kHeader) + "0 s\n3 -\n20 lruds\n99 ld\nend\n",
         {7, 0, 12, 100, {{0, kKeySpace}, {3, 0}, {20, kAllKeys}, {99, kKeyLeft | kKeyDown}}}},
        {"CR LF line ends (a file through Windows)",
         "pikotama-replay 1\r\nseed 7\r\nbest 0\r\nscore 12\r\nframes 100\r\n5 ru\r\nend\r\n",
         {7, 0, 12, 100, {{5, kKeyRight | kKeyUp}}}},
        {"no line end after end", std::string(kHeader) + "end", {7, 0, 12, 100, {}}},
        {"the extremes of every number",
         "pikotama-replay 1\nseed 4294967295\nbest -2147483648\nscore 2147483647\nframes 4294967295\n"
         "4294967294 d\nend\n",
         {4294967295u, -2147483647 - 1, 2147483647, 4294967295u, {{4294967294u, kKeyDown}}}},
        {"a daily game",
         std::string(kDailyHeader) + "0 s\n3 -\nend\n",
         {2615538474u, 0, 12, 100, {{0, kKeySpace}, {3, 0}}, kDay}},
        {"a daily game with CR LF line ends",
         "pikotama-replay 2\r\nseed 1915992664\r\ndaily 2024-02-29\r\nbest -3\r\nscore 12\r\nframes 100\r\n"
         "end\r\n",
         {1915992664u, -3, 12, 100, {}, Day{2024, 2, 29}}},
    };
    for (const Good& g : good) {
        std::string error;
        const auto r = Parse(g.bytes, error);
        ASSERT_TRUE(r) << g.name << ": " << error;
        EXPECT_EQ(*r, g.want) << g.name;
        // Written back, it reads the same.
        const auto again = Parse(Write(*r), error);
        ASSERT_TRUE(again) << g.name << ": " << error;
        EXPECT_EQ(*again, *r) << g.name;
    }
    // A canonical file is written back byte for byte, a game without a day
    // as version 1 and a daily game as version 2.
    for (const std::string& canonical :
         {std::string(kHeader) + "0 s\n3 -\n20 lruds\n99 ld\nend\n", std::string(kDailyHeader) + "0 s\nend\n"}) {
        std::string error;
        const auto r = Parse(canonical, error);
        ASSERT_TRUE(r) << error;
        EXPECT_EQ(Write(*r), canonical);
    }
}

// The message is compared whole, so rewording a refusal in the parser means changing it here too.
struct Refused {
    const char* name;
    std::string bytes;
    std::string message;
};

TEST(ReplayParse, RefusesWithAOneLineReason) {
    const std::string h = kHeader;
    const std::vector<Refused> refused = {
        {"empty", "", "the file is empty: not a replay"},
        {"another format", "GIF89a...", "not a pikotama replay (it does not begin with \"pikotama-replay\")"},
        {"another version", "pikotama-replay 3\nseed 7\n",
         "a replay of format version 3; this game plays versions 1 and 2"},
        {"version 0", "pikotama-replay 0\nseed 7\n",
         "a replay of format version 0; this game plays versions 1 and 2"},
        {"an unreadable version", "pikotama-replay 1.0\n", "line 1: unreadable format version"},
        {"cut off in the fields", "pikotama-replay 1\nseed 7\nbest 0\n",
         "the file is cut off (it has no \"end\" line)"},
        {"cut off in a key line", h + "0 s\n3 -\n2", "line 8: expected a frame number and keys, or \"end\""},
        {"cut off after a key line", h + "0 s\n3 -\n", "the file is cut off (it has no \"end\" line)"},
        {"cut off inside end", h + "0 s\nen", "line 7: expected a frame number and keys, or \"end\""},
        {"a field missing", "pikotama-replay 1\nseed 7\nscore 12\nframes 100\nend\n",
         "line 3: expected \"best\" and its number"},
        {"a seed too large", "pikotama-replay 1\nseed 4294967296\n",
         "line 2: seed must be a whole number from 0 to 4294967295"},
        {"a negative seed", "pikotama-replay 1\nseed -1\n",
         "line 2: seed must be a whole number from 0 to 4294967295"},
        {"a best score too small", "pikotama-replay 1\nseed 1\nbest -2147483649\n",
         "line 3: best must be a whole number from -2147483648 to 2147483647"},
        {"a score with a plus", "pikotama-replay 1\nseed 1\nbest 0\nscore +5\n",
         "line 4: score must be a whole number from -2147483648 to 2147483647"},
        {"leading zeros", "pikotama-replay 1\nseed 007\n",
         "line 2: seed must be a whole number from 0 to 4294967295"},
        {"no frames", "pikotama-replay 1\nseed 1\nbest 0\nscore 0\nframes 0\nend\n",
         "line 5: frames must be a whole number from 1 to 4294967295"},
        {"two spaces", "pikotama-replay 1\nseed  1\n", "line 2: seed must be a whole number from 0 to 4294967295"},
        {"out of order", h + "5 s\n5 l\nend\n", "line 7: key changes out of order (frame 5 after frame 5)"},
        {"past the last frame", h + "100 s\nend\n",
         "line 6: a key change at frame 100, after the game's last frame 99"},
        {"not a change", h + "0 s\n4 s\nend\n", "line 7: frame 4 holds the keys held before it: no change"},
        {"nothing held from the start", h + "0 -\nend\n",
         "line 6: frame 0 holds the keys held before it: no change"},
        {"an unknown key", h + "0 x\nend\n",
         "line 6: unknown keys (letters of \"lruds\" in that order, or \"-\" for none)"},
        {"keys out of their order", h + "0 sl\nend\n",
         "line 6: unknown keys (letters of \"lruds\" in that order, or \"-\" for none)"},
        {"a key twice", h + "0 ll\nend\n",
         "line 6: unknown keys (letters of \"lruds\" in that order, or \"-\" for none)"},
        {"no keys", h + "0 \nend\n",
         "line 6: unknown keys (letters of \"lruds\" in that order, or \"-\" for none)"},
        {"a lone CR", h + "0 s\r3 -\nend\n",
         "line 6: unknown keys (letters of \"lruds\" in that order, or \"-\" for none)"},
        {"a zero byte", h + std::string("0 s\0\nend\n", 9),
         "line 6: unknown keys (letters of \"lruds\" in that order, or \"-\" for none)"},
        {"a comment", h + "# hi\nend\n", "line 6: expected a frame number and keys, or \"end\""},
        {"after the end", h + "end\n\n", "line 7: something follows the \"end\" line"},
        {"larger than 1 MiB", h + std::string(replay::kMaxFileBytes, ' '),
         "the file is larger than 1 MiB: no replay is that long"},

        // Version 2 is a daily game's, and only that.
        {"a day in a version 1 file", "pikotama-replay 1\nseed 2615538474\ndaily 2027-01-04\nbest 0\n",
         "line 3: a day in a version 1 replay (a daily game's replay is version 2)"},
        {"version 2 without its day", "pikotama-replay 2\nseed 2615538474\nbest 0\nscore 12\nframes 100\nend\n",
         "line 3: expected \"daily\" and its day (a version 2 replay is a daily game's)"},
        {"version 2 cut off after its seed", "pikotama-replay 2\nseed 2615538474\n",
         "the file is cut off (it has no \"end\" line)"},
        {"the day before the seed", "pikotama-replay 2\ndaily 2027-01-04\nseed 2615538474\n",
         "line 2: expected \"seed\" and its number"},
        {"a day twice", "pikotama-replay 2\nseed 2615538474\ndaily 2027-01-04\ndaily 2027-01-04\n",
         "line 4: expected \"best\" and its number"},
        {"the daily word alone", "pikotama-replay 2\nseed 2615538474\ndaily\n",
         "line 3: expected \"daily\" and its day (a version 2 replay is a daily game's)"},
        {"another word", "pikotama-replay 2\nseed 2615538474\ndays 2027-01-04\n",
         "line 3: expected \"daily\" and its day (a version 2 replay is a daily game's)"},
        {"two spaces before the day", "pikotama-replay 2\nseed 2615538474\ndaily  2027-01-04\n",
         "line 3: a day is written YYYY-MM-DD, as 2027-01-04"},
        {"a day with its time", "pikotama-replay 2\nseed 2615538474\ndaily 2027-01-04T00:00Z\n",
         "line 3: a day is written YYYY-MM-DD, as 2027-01-04"},
        {"a day the calendar lacks", "pikotama-replay 2\nseed 2615538474\ndaily 2027-02-29\n",
         "line 3: the day must be 01 to 28 in 2027-02"},
        {"another day's seed", "pikotama-replay 2\nseed 1915992664\ndaily 2027-01-04\nbest 0\n",
         "line 3: the daily game's seed is not that day's (2027-01-04's is 2615538474)"},
        {"a seed of no day", "pikotama-replay 2\nseed 7\ndaily 2027-01-04\nbest 0\n",
         "line 3: the daily game's seed is not that day's (2027-01-04's is 2615538474)"},
        {"a daily game's later fault", std::string(kDailyHeader) + "100 s\nend\n",
         "line 7: a key change at frame 100, after the game's last frame 99"},
    };
    for (const Refused& r : refused) {
        std::string error;
        EXPECT_FALSE(replay::Parse(r.bytes, error)) << r.name;
        EXPECT_EQ(error, r.message) << r.name;
        EXPECT_EQ(error.find('\n'), std::string::npos) << r.name;
    }
}

// A change every 10 frames makes 300 key lines. A line takes at most 11 bytes (four digits, a
// space, five letters, a line end), so 3300 bytes plus the header and the end line stay under
// 4096.
TEST(ReplayWrite, AThreeThousandFrameGameTakesAFewKilobytes) {
    // A busy player: a new key every 10 frames.
    Replay r{123456789, 1500, 2000, 3000, {}};
    // The keys run from 1 to 31 and start over: frame 300 holds 31, frame 310 holds 1. They are
    // never 0 and never equal their neighbour, which matters because Parse refuses a change that
    // changes nothing.
    for (std::uint32_t f = 0; f < 3000; f += 10) r.changes.push_back({f, std::uint8_t(1 + (f / 10) % 31)});
    const std::string bytes = replay::Write(r);
    EXPECT_LT(bytes.size(), 4096u);
    std::string error;
    EXPECT_EQ(replay::Parse(bytes, error), r) << error;
}

// Every set of held keys is written as the game key table's letters in its
// order and read back as the same bits; a key the table does not hold (a
// bit above it) is never written.
TEST(ReplayWrite, KeysAreTheGameKeyTablesLettersInItsOrder) {
    // The upper bound is included, so all 32 sets from 0 to 0x1F are tried.
    for (unsigned mask = 0; mask <= replay::kAllKeys; ++mask) {
        // No keys at all is a release: after a frame that held some.
        Replay r{1, 0, 0, 2, {{0, std::uint8_t(mask)}}};
        // A release at frame 0 would be refused as no change, since nothing is held before it. So
        // all keys go down at frame 0 and up at frame 1, the last of the two frames.
        if (mask == 0) r.changes = {{0, replay::kAllKeys}, {1, 0}};
        const std::string bytes = replay::Write(r);
        std::string letters;
        for (const plat::GameKey& key : plat::kGameKeys)
            if (mask & key.bit) letters.push_back(key.letter);
        // The line ends on both sides make the whole line match; a letter too many or missing
        // would fail.
        EXPECT_NE(bytes.find(mask ? "\n0 " + letters + "\n" : std::string("\n1 -\n")), std::string::npos) << bytes;
        std::string error;
        EXPECT_EQ(replay::Parse(bytes, error), r) << error;
    }
    EXPECT_EQ(replay::kAllKeys, 0x1F) << "a new key needs a new format version";
}

// A daily game's file is its game's as version 1 would write it, with the day
// after the seed: nothing else of it moves.
TEST(ReplayWrite, ADailyGameIsVersion2WithItsDayAfterTheSeed) {
    Replay game{replay::DailySeed(kDay), 5, 40, 300, {{0, replay::kKeySpace}, {2, 0}, {120, replay::kKeyLeft}}};
    const std::string plain = replay::Write(game);
    game.day = kDay;
    const std::string daily = replay::Write(game);
    EXPECT_EQ(daily.substr(0, daily.find('\n')), "pikotama-replay 2");
    std::string want = plain;
    want.replace(0, plain.find('\n'), "pikotama-replay 2");
    want.insert(want.find("\nbest"), "\ndaily 2027-01-04");
    EXPECT_EQ(daily, want);
    std::string error;
    EXPECT_EQ(replay::Parse(daily, error), game) << error;
}

// The keys at a frame are those of the latest change at or before it, and 0 before the first
// change: frame 9 still has the 0 set at frame 3, frame 39 the 5 set at frame 10.
TEST(KeyCursor, HoldsEachChangeUntilTheNext) {
    const Replay r{1, 0, 0, 50, {{2, 16}, {3, 0}, {10, 5}, {40, 2}}};
    replay::KeyCursor cursor(r);
    // Frames rise but may repeat (10 twice) or skip ahead (10 to 39). Frame 1000 is far past the
    // 50 of the game and still gives the last keys held.
    const std::vector<std::pair<std::uint32_t, std::uint8_t>> want = {
        {0, 0}, {1, 0}, {2, 16}, {3, 0}, {9, 0}, {10, 5}, {10, 5}, {39, 5}, {40, 2}, {49, 2}, {1000, 2}};
    for (const auto& [frame, keys] : want) EXPECT_EQ(cursor.KeysAt(frame), keys) << "frame " << frame;
    // Asked about an earlier frame, it starts again.
    EXPECT_EQ(cursor.KeysAt(2), 16);
    // Going forward works again after the step back, passing the changes at 3 and 10 a second
    // time.
    EXPECT_EQ(cursor.KeysAt(11), 5);

    // With no changes there is nothing to step to, and the keys stay 0 from the first frame to the
    // last.
    const Replay none{1, 0, 0, 5, {}};
    replay::KeyCursor empty(none);
    EXPECT_EQ(empty.KeysAt(0), 0);
    EXPECT_EQ(empty.KeysAt(4), 0);
}

}  // namespace
