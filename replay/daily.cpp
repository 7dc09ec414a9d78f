#include "replay/daily.h"

#include <utility>

#include "replay/sha256.h"

namespace replay {

namespace {

constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;
constexpr std::int64_t kMsPerDay = 24 * 60 * 60 * 1000;

constexpr bool IsLeap(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr int DaysInMonth(int y, int m) { return m == 2 && IsLeap(y) ? 29 : kMonthDays[m - 1]; }

// Days since 1970-01-01 and back, by the civil-from-days algorithm: in eras
// of 400 years (146097 days) that begin on a 1 March, so that the leap day
// ends a year. Exact for every day of the proleptic Gregorian calendar.
constexpr std::int64_t DaysFromCivil(const Day& d) {
    const int y = d.year - (d.month <= 2);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (d.month > 2 ? d.month - 3 : d.month + 9) + 2) / 5 + d.day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return std::int64_t(era) * 146097 + dayOfEra - 719468;
}

Day CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int dayOfEra = int(z - era * 146097);
    const int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int shifted = (5 * dayOfYear + 2) / 153;  // months from March
    const int month = shifted < 10 ? shifted + 3 : shifted - 9;
    return {int(era * 400 + yearOfEra + (month <= 2)), month, dayOfYear - (153 * shifted + 2) / 5 + 1};
}

constexpr std::int64_t kFirstDay = DaysFromCivil({kFirstYear, 1, 1});
constexpr std::int64_t kLastDay = DaysFromCivil({kLastYear, 12, 31});

// 1 for Monday to 7 for Sunday; 1970-01-01 was a Thursday.
int IsoWeekday(std::int64_t days) { return int(((days % 7 + 7) % 7 + 3) % 7) + 1; }

// The Monday of week 1: the one on or before 4 January.
std::int64_t FirstMonday(int isoYear) {
    const std::int64_t jan4 = DaysFromCivil({isoYear, 1, 4});
    return jan4 - (IsoWeekday(jan4) - 1);
}

int WeeksIn(int isoYear) { return int((FirstMonday(isoYear + 1) - FirstMonday(isoYear)) / 7); }

std::int64_t MondayOf(const Week& w) { return FirstMonday(w.year) + 7 * std::int64_t(w.week - 1); }

bool Digits(std::string_view text, std::size_t from, std::size_t count, int& out) {
    out = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

// `v`, of at most `width` digits, in exactly `width`: zeros before it (and
// never a byte past them, whatever `v` is).
void AppendDigits(std::string& out, int v, std::size_t width) {
    const std::size_t start = out.size();
    out.append(width, '0');
    for (std::size_t at = out.size(); v > 0 && at > start; v /= 10) out[--at] = char('0' + v % 10);
}

// Sets `error` and gives nothing: a refusal in one statement.
std::nullopt_t Refuse(std::string& error, std::string why) {
    error = std::move(why);
    return std::nullopt;
}

}  // namespace

bool IsRealDay(const Day& d) {
    return d.year >= kFirstYear && d.year <= kLastYear && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= DaysInMonth(d.year, d.month);
}

std::optional<Day> ParseDay(std::string_view text, std::string& error) {
    Day d;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !Digits(text, 0, 4, d.year) ||
        !Digits(text, 5, 2, d.month) || !Digits(text, 8, 2, d.day))
        return Refuse(error, "a day is written YYYY-MM-DD, as 2027-01-04");
    if (d.year < kFirstYear) return Refuse(error, "the year must be 0001 to 9999");
    if (d.month < 1 || d.month > 12) return Refuse(error, "the month must be 01 to 12");
    if (d.day < 1 || d.day > DaysInMonth(d.year, d.month))
        return Refuse(error, "the day must be 01 to " + std::to_string(DaysInMonth(d.year, d.month)) + " in " +
                                 std::string(text.substr(0, 7)));
    return d;
}

std::string FormatDay(const Day& d) {
    std::string out;
    AppendDigits(out, d.year, 4);
    out.push_back('-');
    AppendDigits(out, d.month, 2);
    out.push_back('-');
    AppendDigits(out, d.day, 2);
    return out;
}

std::optional<Day> DayOfUnixMs(std::int64_t unixMs) {
    std::int64_t days = unixMs / kMsPerDay;
    if (unixMs % kMsPerDay < 0) --days;  // the day a moment before 1970 lies in, not the one after
    if (days < kFirstDay || days > kLastDay) return std::nullopt;
    return CivilFromDays(days);
}

std::uint32_t DailySeed(const Day& d) {
    const Sha256Digest digest = Sha256("pikotama-daily-" + FormatDay(d));
    return std::uint32_t(digest[0]) << 24 | std::uint32_t(digest[1]) << 16 | std::uint32_t(digest[2]) << 8 |
           std::uint32_t(digest[3]);
}

std::optional<Week> ParseWeek(std::string_view text, std::string& error) {
    Week w;
    if (text.size() != 8 || text[4] != '-' || text[5] != 'W' || !Digits(text, 0, 4, w.year) ||
        !Digits(text, 6, 2, w.week))
        return Refuse(error, "a week is written YYYY-Www, as 2027-W01");
    if (w.year < kFirstYear) return Refuse(error, "the year must be 0001 to 9999");
    if (w.week < 1 || w.week > WeeksIn(w.year))
        return Refuse(error, "the week must be 01 to " + std::to_string(WeeksIn(w.year)) + " in " +
                                 std::string(text.substr(0, 4)));
    if (MondayOf(w) + 6 > kLastDay)
        return Refuse(error, "the week " + std::string(text) + " runs past 9999-12-31");
    return w;
}

std::string FormatWeek(const Week& w) {
    std::string out;
    AppendDigits(out, w.year, 4);
    out.append("-W");
    AppendDigits(out, w.week, 2);
    return out;
}

std::optional<Week> WeekOf(const Day& d) {
    const std::int64_t days = DaysFromCivil(d);
    const std::int64_t monday = days - (IsoWeekday(days) - 1);
    if (monday + 6 > kLastDay) return std::nullopt;
    // The week is numbered in the year of its Thursday.
    const int year = CivilFromDays(monday + 3).year;
    return Week{year, int((monday - FirstMonday(year)) / 7) + 1};
}

std::array<Day, 7> DaysOf(const Week& w) {
    std::array<Day, 7> days;
    const std::int64_t monday = MondayOf(w);
    for (std::size_t i = 0; i < days.size(); ++i) days[i] = CivilFromDays(monday + std::int64_t(i));
    return days;
}

}  // namespace replay
