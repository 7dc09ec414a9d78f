#include "board/metrics.h"

#include <cstdio>

namespace board {

std::string_view RouteOf(std::string_view path, bool siteServed) {
    static constexpr std::string_view kRoutes[] = {"/api/v1/games",   "/api/v1/board", "/board",  "/board.css",
                                                   "/board-icon.svg", "/healthz",      "/readyz", "/metrics"};
    for (const std::string_view route : kRoutes)
        if (path == route) return route;
    if (path.starts_with("/api/v1/games/")) return "/api/v1/games/{id}/replay";
    if (siteServed && !path.starts_with("/api/")) return "site";
    return "other";
}

namespace {

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// A bucket's bound as people write it: "0.005", not its nearest double.
std::string Label(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

std::string MetricText(std::string_view name, std::string_view type, std::string_view help, double value) {
    std::string out;
    out.append("# HELP ").append(name).append(" ").append(help).append("\n");
    out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
    out.append(name).append(" ").append(Number(value)).append("\n");
    return out;
}

void Metrics::Request(std::string_view route, int status) {
    std::lock_guard lock(mutex_);
    ++requests_[{std::string(route), status}];
}

void Metrics::Game(std::string_view outcome) {
    std::lock_guard lock(mutex_);
    ++games_[std::string(outcome)];
}

void Metrics::Verified(double seconds) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < kVerifyBuckets.size(); ++i)
        if (seconds <= kVerifyBuckets[i]) ++verifyBuckets_[i];
    ++verifyCount_;
    verifySum_ += seconds;
}

void Metrics::DatabaseError() {
    std::lock_guard lock(mutex_);
    ++databaseErrors_;
}

std::string Metrics::Text() const {
    std::lock_guard lock(mutex_);
    std::string out =
        "# HELP pikotama_board_requests_total Requests answered, by route and status.\n"
        "# TYPE pikotama_board_requests_total counter\n";
    for (const auto& [key, count] : requests_)
        out += "pikotama_board_requests_total{route=\"" + key.first + "\",status=\"" + std::to_string(key.second) +
               "\"} " + std::to_string(count) + "\n";
    out +=
        "# HELP pikotama_board_games_total Games sent, by what became of them.\n"
        "# TYPE pikotama_board_games_total counter\n";
    for (const auto& [outcome, count] : games_)
        out += "pikotama_board_games_total{outcome=\"" + outcome + "\"} " + std::to_string(count) + "\n";
    out +=
        "# HELP pikotama_board_verify_seconds Time a verifier took to play a game.\n"
        "# TYPE pikotama_board_verify_seconds histogram\n";
    for (std::size_t i = 0; i < kVerifyBuckets.size(); ++i)
        out += "pikotama_board_verify_seconds_bucket{le=\"" + Label(kVerifyBuckets[i]) + "\"} " +
               std::to_string(verifyBuckets_[i]) + "\n";
    out += "pikotama_board_verify_seconds_bucket{le=\"+Inf\"} " + std::to_string(verifyCount_) + "\n";
    out += "pikotama_board_verify_seconds_sum " + Number(verifySum_) + "\n";
    out += "pikotama_board_verify_seconds_count " + std::to_string(verifyCount_) + "\n";
    out += MetricText("pikotama_board_database_errors_total", "counter", "Calls to the database that failed.",
                      double(databaseErrors_));
    return out;
}

}  // namespace board
