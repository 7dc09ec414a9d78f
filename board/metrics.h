// The board's figures for a Prometheus scrape (GET /metrics, its text
// format). Labels come from short fixed lists only (a route's name, not the
// path asked for): a client cannot grow the answer by asking odd paths.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace board {

// The route a path is counted under: "/api/v1/games/{id}/replay" for every
// game's file, "site" for the site's files, "other" for anything else.
std::string_view RouteOf(std::string_view path, bool siteServed);

class Metrics {
public:
    // The bounds of the verification histogram's buckets, in seconds.
    static constexpr std::array<double, 10> kVerifyBuckets{0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 10};

    void Request(std::string_view route, int status);
    // "accepted", "duplicate", "refused" (the game is not true), "invalid"
    // (malformed, too long), "rate_limited", "busy", "database_error", "failed".
    void Game(std::string_view outcome);
    void Verified(double seconds);
    void DatabaseError();

    // The text of the counters above; the gauges are the caller's.
    std::string Text() const;

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int>, std::uint64_t> requests_;
    std::map<std::string, std::uint64_t> games_;
    std::array<std::uint64_t, kVerifyBuckets.size()> verifyBuckets_{};
    std::uint64_t verifyCount_ = 0;
    double verifySum_ = 0;
    std::uint64_t databaseErrors_ = 0;
};

// One metric's "# HELP"/"# TYPE" lines and its value.
std::string MetricText(std::string_view name, std::string_view type, std::string_view help, double value);

}  // namespace board
