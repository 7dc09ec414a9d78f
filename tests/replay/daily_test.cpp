// The day's seed: SHA-256 against known digests, the published seeds of a few
// days (computed with python3's hashlib), and the calendar under it: days
// read strictly, the day of a moment in UTC, ISO weeks.
#include "replay/daily.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "replay/sha256.h"

namespace {

using replay::Day;
using replay::Week;

std::string Hex(const replay::Sha256Digest& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t b : digest) hex += {kHex[b >> 4], kHex[b & 15]};
    return hex;
}

TEST(Sha256, GivesTheKnownDigests) {
    const struct {
        std::string bytes;
        const char* digest;
    } cases[] = {
        // FIPS 180-2's examples.
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        // Around the padding's edges: the length fits in the last block or
        // needs one more (python3 hashlib).
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
        {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
    };
    for (const auto& c : cases) EXPECT_EQ(Hex(replay::Sha256(c.bytes)), c.digest) << c.bytes.size() << " bytes";
}

// The published function: these numbers are in docs/daily.md and must never
// change, or every daily game kept would be refused.
TEST(DailySeed, IsTheFirstFourBytesOfTheDaysDigest) {
    const struct {
        Day day;
        std::uint32_t seed;
    } cases[] = {
        {{2027, 1, 4}, 2615538474u},   {{2024, 2, 29}, 1915992664u}, {{2000, 2, 29}, 2917941043u},
        {{1970, 1, 1}, 1245786633u},   {{1, 1, 1}, 1904330981u},     {{9999, 12, 31}, 2596626084u},
        {{2026, 12, 31}, 3466151271u},
    };
    for (const auto& c : cases) EXPECT_EQ(replay::DailySeed(c.day), c.seed) << replay::FormatDay(c.day);
}

TEST(ParseDay, ReadsRealDaysAndWritesThemBack) {
    const struct {
        const char* text;
        Day day;
    } cases[] = {
        {"2027-01-04", {2027, 1, 4}}, {"2024-02-29", {2024, 2, 29}},  {"2000-02-29", {2000, 2, 29}},
        {"0001-01-01", {1, 1, 1}},    {"9999-12-31", {9999, 12, 31}}, {"2027-04-30", {2027, 4, 30}},
        {"0987-06-05", {987, 6, 5}},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto day = replay::ParseDay(c.text, error);
        ASSERT_TRUE(day) << c.text << ": " << error;
        EXPECT_EQ(*day, c.day) << c.text;
        EXPECT_TRUE(replay::IsRealDay(*day)) << c.text;
        EXPECT_EQ(replay::FormatDay(*day), c.text);
    }
}

TEST(ParseDay, RefusesAnythingElseWithAOneLineReason) {
    const std::string shape = "a day is written YYYY-MM-DD, as 2027-01-04";
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"2027-02-29", "the day must be 01 to 28 in 2027-02"},
        {"1900-02-29", "the day must be 01 to 28 in 1900-02"},  // a century, not a leap year
        {"2027-04-31", "the day must be 01 to 30 in 2027-04"},
        {"2027-01-32", "the day must be 01 to 31 in 2027-01"},
        {"2027-01-00", "the day must be 01 to 31 in 2027-01"},
        {"2027-13-01", "the month must be 01 to 12"},
        {"2027-00-10", "the month must be 01 to 12"},
        {"0000-01-01", "the year must be 0001 to 9999"},
        {"", shape},
        {"2027-1-04", shape},
        {"27-01-04", shape},
        {"12027-01-04", shape},
        {"2027/01/04", shape},
        {"20270104", shape},
        {" 2027-01-04", shape},
        {"2027-01-04 ", shape},
        {"2027-01-04\n", shape},
        {"+027-01-04", shape},
        {"2027-01-0x", shape},
        {"2027-W01-1", shape},
        {std::string("2027-01-0\0", 10), shape},
        {"\xef\xbc\x92"
         "027-01-04",
         shape},  // a full-width digit
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(replay::ParseDay(c.text, error)) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
    }
}

TEST(DayOfUnixMs, IsTheDayInUtc) {
    constexpr std::int64_t kDay = 86'400'000;
    const struct {
        std::int64_t ms;
        std::optional<Day> day;
    } cases[] = {
        {0, Day{1970, 1, 1}},
        {kDay - 1, Day{1970, 1, 1}},
        {kDay, Day{1970, 1, 2}},
        {-1, Day{1969, 12, 31}},  // a moment before 1970 is the day before's
        {-43'200'000, Day{1969, 12, 31}},
        {-kDay, Day{1969, 12, 31}},
        {-kDay - 1, Day{1969, 12, 30}},
        {1'799'020'800'000, Day{2027, 1, 4}},
        {1'799'020'800'000 - 1, Day{2027, 1, 3}},
        {1'709'251'199'999, Day{2024, 2, 29}},
        {1'709'251'200'000, Day{2024, 3, 1}},
        {-62'135'596'800'000, Day{1, 1, 1}},
        {-62'135'596'800'000 - 1, std::nullopt},
        {253'402'300'799'999, Day{9999, 12, 31}},
        {253'402'300'800'000, std::nullopt},
        {std::numeric_limits<std::int64_t>::min(), std::nullopt},
        {std::numeric_limits<std::int64_t>::max(), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(replay::DayOfUnixMs(c.ms), c.day) << c.ms;
}

// Every day from 0001-01-01 to 9999-12-31, one after another: each is the
// one after the day before by the calendar's rule, and lies in the ISO week
// that DaysOf gives it, weeks following one another.
TEST(DayOfUnixMs, WalksTheWholeCalendarDayByDay) {
    constexpr std::int64_t kDay = 86'400'000;
    const std::int64_t first = -62'135'596'800'000;  // 0001-01-01, a Monday
    Day want{1, 1, 1};
    Week week{1, 1};
    std::array<Day, 7> days = replay::DaysOf(week);
    for (std::int64_t i = 0;; ++i) {
        const auto day = replay::DayOfUnixMs(first + i * kDay);
        ASSERT_TRUE(day) << i;
        ASSERT_EQ(*day, want) << replay::FormatDay(want);
        if (want >= Day{9999, 12, 27}) {
            ASSERT_FALSE(replay::WeekOf(want)) << "the week of " << replay::FormatDay(want) << " runs past 9999";
        } else {
            if (i % 7 == 0 && i > 0) {
                std::string error;
                const Week next{week.year, week.week + 1};
                week = replay::ParseWeek(replay::FormatWeek(next), error) ? next : Week{week.year + 1, 1};
                days = replay::DaysOf(week);
            }
            ASSERT_EQ(days[std::size_t(i % 7)], want) << replay::FormatWeek(week);
            ASSERT_EQ(replay::WeekOf(want), week) << replay::FormatDay(want);
        }
        if (want == Day{9999, 12, 31}) break;

        Day next{want.year, want.month, want.day + 1};
        if (!replay::IsRealDay(next)) next = {want.year, want.month + 1, 1};
        if (!replay::IsRealDay(next)) next = {want.year + 1, 1, 1};
        want = next;
    }
    EXPECT_EQ(week, (Week{9999, 51}));
}

TEST(ParseWeek, ReadsIsoWeeksAndTheirDays) {
    const struct {
        const char* text;
        Week week;
        Day monday;
        Day sunday;
    } cases[] = {
        {"2027-W01", {2027, 1}, {2027, 1, 4}, {2027, 1, 10}},
        {"2026-W53", {2026, 53}, {2026, 12, 28}, {2027, 1, 3}},  // 2026 begins on a Thursday
        {"2020-W01", {2020, 1}, {2019, 12, 30}, {2020, 1, 5}},
        {"2015-W53", {2015, 53}, {2015, 12, 28}, {2016, 1, 3}},
        {"2027-W52", {2027, 52}, {2027, 12, 27}, {2028, 1, 2}},
        {"0001-W01", {1, 1}, {1, 1, 1}, {1, 1, 7}},
        {"9999-W51", {9999, 51}, {9999, 12, 20}, {9999, 12, 26}},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto week = replay::ParseWeek(c.text, error);
        ASSERT_TRUE(week) << c.text << ": " << error;
        EXPECT_EQ(*week, c.week) << c.text;
        EXPECT_EQ(replay::FormatWeek(*week), c.text);
        const std::array<Day, 7> days = replay::DaysOf(*week);
        EXPECT_EQ(days.front(), c.monday) << c.text;
        EXPECT_EQ(days.back(), c.sunday) << c.text;
    }
}

TEST(ParseWeek, RefusesAnythingElseWithAOneLineReason) {
    const std::string shape = "a week is written YYYY-Www, as 2027-W01";
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"2027-W53", "the week must be 01 to 52 in 2027"},
        {"2027-W00", "the week must be 01 to 52 in 2027"},
        {"2026-W54", "the week must be 01 to 53 in 2026"},
        {"9999-W52", "the week 9999-W52 runs past 9999-12-31"},
        {"0000-W01", "the year must be 0001 to 9999"},
        {"2027-w01", shape},
        {"2027W01", shape},
        {"2027-W1", shape},
        {"2027-W011", shape},
        {"2027-W01-1", shape},
        {"2027-01-04", shape},
        {"", shape},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(replay::ParseWeek(c.text, error)) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
    }
}

}  // namespace
