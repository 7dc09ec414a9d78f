// Today's game: one seed a day, the same for every player in every build,
// from the day in UTC alone. The seed is published (docs/daily.md) so that
// anyone can check a daily game's seed without this code: the first four
// bytes, big-endian, of SHA-256 of "pikotama-daily-YYYY-MM-DD".
//
// Days are of the Gregorian calendar carried back (ISO 8601), in the years
// 0001 to 9999, the ones a four-digit year writes.
#pragma once
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace replay {

// A day of the calendar. Only real days are made by the functions below; a
// Day built by hand must be one too (IsRealDay) before it is passed on.
struct Day {
    int year = 1970;  // 1 to 9999
    int month = 1;    // 1 to 12
    int day = 1;      // 1 to the month's last
    auto operator<=>(const Day&) const = default;
};

bool IsRealDay(const Day& d);

// "YYYY-MM-DD" exactly: four, two and two digits, a real day. Otherwise
// nothing, with `error` set to one line saying why.
std::optional<Day> ParseDay(std::string_view text, std::string& error);

// "YYYY-MM-DD", what ParseDay reads.
std::string FormatDay(const Day& d);

// The day in UTC at `unixMs` milliseconds after 1970-01-01T00:00:00Z
// (earlier times negative); nothing outside the years 0001 to 9999.
std::optional<Day> DayOfUnixMs(std::int64_t unixMs);

// The day's seed: the first 32 bits, big-endian, of SHA-256 of the ASCII
// text "pikotama-daily-" + FormatDay(d).
std::uint32_t DailySeed(const Day& d);

// An ISO 8601 week: Monday to Sunday, numbered in the year that holds its
// Thursday, week 1 the one holding the year's first Thursday.
struct Week {
    int year = 1970;  // the ISO week-numbering year, not always its days' year
    int week = 1;     // 1 to 52, or 53 in a year that has it
    auto operator<=>(const Week&) const = default;
};

// "YYYY-Www" exactly (2027-W01), a week the year has, all of whose days lie
// in the years 0001 to 9999. Otherwise nothing, with `error` set to one line.
std::optional<Week> ParseWeek(std::string_view text, std::string& error);

// "YYYY-Www", what ParseWeek reads.
std::string FormatWeek(const Week& w);

// The week a real day lies in; nothing for the last days of 9999, whose
// week runs past it.
std::optional<Week> WeekOf(const Day& d);

// The week's days, Monday first. `w` must be one ParseWeek accepts.
std::array<Day, 7> DaysOf(const Week& w);

}  // namespace replay
