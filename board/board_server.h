// The board's HTTP side: the JSON API, the page, the site beside them, and
// what bounds each request's work (body and time limits, the rate limit per
// address, the verifier pool's queue). Owns no game logic: a sent game is
// checked by submission.*, played by the pool and kept by the store.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/rate_limiter.h"
#include "board/store.h"
#include "board/verifier_pool.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace board {

// The frames of an hour of play at the game's pace.
extern const std::uint32_t kHourOfFrames;

struct ServerConfig {
    std::string site;                         // a folder served at /; empty: none
    std::vector<std::string> allowOrigins;    // origins other than the board's own that may call it
    std::uint32_t maxFrames = kHourOfFrames;  // longer games are refused unplayed
    int httpThreads = 32;                     // connections served at once
    int retryAfterSeconds = 5;
    double submitsPerMinute = 30;  // each address's rate...
    double submitBurst = 10;       // ...and how many it may send at once
    std::chrono::seconds readTimeout{5}, writeTimeout{5}, keepAlive{2};
    // The clocks: the rate limiter's and the games' dates. Tests set them.
    std::function<RateLimiter::Clock::time_point()> now = [] { return RateLimiter::Clock::now(); };
    std::function<std::int64_t()> nowMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
};

class BoardServer {
public:
    BoardServer(ServerConfig config, Store& store, VerifierPool& verifiers);
    ~BoardServer();

    // Binds `host`:`port` (0: any free port) and returns the port, or -1.
    int Bind(const std::string& host, int port);
    // Serves until Stop(); requests under way are answered first.
    bool Listen();
    void Stop();

private:
    struct Outcome;
    Outcome Submit(const struct Submission& submission, const std::string& address);
    void Routes();
    bool SameOrigin(const httplib::Request& req) const;
    bool Allowed(const std::string& origin) const;

    ServerConfig config_;
    Store& store_;
    VerifierPool& verifiers_;
    RateLimiter limiter_;
    std::unique_ptr<httplib::Server> http_;
};

}  // namespace board
