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

#include "board/access_log.h"
#include "board/metrics.h"
#include "board/rate_limiter.h"
#include "board/store.h"
#include "board/verifier_pool.h"

#include "board/http_message.h"
#include "board/http_transport.h"

namespace board {

// The frames of an hour of play at the game's pace, and of five minutes.
extern const std::uint32_t kHourOfFrames, kFiveMinutesOfFrames;

struct ServerConfig {
    std::string site;                       // a folder served at /; empty: none
    std::vector<std::string> allowOrigins;  // origins other than the board's own that may call it
    // The board's own origins as its visitors see them ("https://board.example"):
    // the origin of the Host a request names when none is set.
    std::vector<std::string> publicOrigins;
    std::uint32_t maxFrames = kHourOfFrames;              // longer games are refused unplayed
    std::uint32_t maxTitleFrames = kFiveMinutesOfFrames;  // and games that start later
    // A game that would enter the people's board this high waits for a
    // moderator (0: none waits).
    int reviewTop = 10;
    // The frames each address may have played a minute, and at once (0:
    // twice the longest game): a verifier's time is charged by the frame.
    double framesPerMinute = 1'000'000, frameBurst = 0;
    // Proxies whose X-Forwarded-For names the client (client_address.h).
    std::vector<std::string> trustedProxies;
    int httpThreads = 8;  // threads reading the database and the site's files
    int retryAfterSeconds = 5;
    double submitsPerMinute = 30;  // each address's rate...
    double submitBurst = 10;       // ...and how many it may send at once
    TransportConfig transport;     // the limits of a connection and of a request's framing
    // What the board says of itself (access_log.h): a line per request, per
    // refused game and per database error, handed to `log` from any thread
    // (none when unset); the client's address as far as `logAddress` says.
    LogAddress logAddress = LogAddress::Truncated;
    std::function<void(std::string line)> log;
    // The figures of GET /metrics; the server makes its own when none. The
    // parts around it (the top cache, the log) add theirs in `moreMetrics`,
    // which may ask the database.
    std::shared_ptr<Metrics> metrics;
    std::function<std::string()> moreMetrics;
    // The clocks: the rate limiter's and the games' dates. Tests set them.
    std::function<RateLimiter::Clock::time_point()> now = [] { return RateLimiter::Clock::now(); };
    std::function<std::int64_t()> nowMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
};

class SiteFiles;
class WorkQueue;

class BoardServer {
public:
    BoardServer(ServerConfig config, Store& store, VerifierPool& verifiers);
    ~BoardServer();

    // Binds `host`:`port` (0: any free port) and returns the port, or -1.
    int Bind(const std::string& host, int port);
    // Serves until Stop(); requests under way are answered first.
    bool Listen();
    void Stop();

    // One request, answered through `respond` (now or later, from another
    // thread): what the transport calls. Never waits on the database or a
    // verifier.
    void Handle(const HttpRequest& req, Respond respond);

private:
    struct Outcome;
    using Finish = std::function<void(Outcome)>;
    void Submit(const struct Submission& submission, const std::string& client, Finish finish);
    std::string Client(const HttpRequest& req) const;
    void Route(const HttpRequest& req, const Respond& respond);
    // Runs `work` on the threads that may wait on the database; 503 when
    // they are all taken and their queue is full.
    void OnStore(WorkQueue& queue, const Respond& respond, std::function<HttpResponse()> work);
    bool SameOrigin(const HttpRequest& req) const;
    // A post of the board page's form came from that page, by what the
    // browser says of it.
    bool FromOwnPage(const HttpRequest& req) const;
    bool Allowed(const std::string& origin) const;
    HttpResponse Unavailable(const std::string& reason) const;
    // A refused game's line and every game's count.
    void Counted(int status, const std::string& reason);
    void Log(std::string line) const;
    void StoreFailed(const StoreError& e);

    ServerConfig config_;
    Store& store_;
    VerifierPool& verifiers_;
    RateLimiter limiter_, frameLimiter_;
    std::shared_ptr<Metrics> metrics_;
    std::unique_ptr<SiteFiles> site_;
    // Reads (the board, files, health) and a sent game's steps (its lookup,
    // its commit) wait on the database in queues of their own: a flood of
    // games never holds up a read.
    std::unique_ptr<WorkQueue> reads_, writes_;
    std::unique_ptr<HttpTransport> http_;
};

}  // namespace board
