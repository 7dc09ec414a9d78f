// What the board says of each request, on a line of its own: when, what was
// asked (the query's names, never its values), the answer's status and size,
// how long it took, and the client's address only as far as the operator
// chose. Lines are written by a thread of their own: a stalled stderr (a
// full pipe to a logger) costs lines, never the event loop its time.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace board {

enum class LogAddress { Off, Truncated, Full };

// "off", "truncated", "full".
std::optional<LogAddress> ParseLogAddress(std::string_view text);

// The address as logged: "-" when off; truncated, an IPv4 address's /24
// ("203.0.113.0/24") or an IPv6 address's /48 ("2001:db8:1::/48").
std::string LoggedAddress(const std::string& address, LogAddress mode);

// The path and the query's names: "/api/v1/board?page&per_page". A path is
// logged as far as 200 bytes, with nothing in it that would break the line.
std::string LoggedTarget(std::string_view path, std::string_view query);

// Text for a line of the log: at most 200 bytes, none that would break it.
std::string LogText(std::string_view text);

struct AccessEntry {
    std::int64_t atMs = 0;  // when the request came, ms since 1970 (UTC)
    std::string_view method, path, query;
    int status = 0;
    std::size_t bytes = 0;
    std::int64_t micros = 0;  // from the request to its answer
    std::string client;       // as LoggedAddress gives it
};

// "2027-01-04T01:50:00.123Z 198.51.100.0/24 GET /api/v1/board?page 200 1234 0.004"
std::string AccessLine(const AccessEntry& entry);

class LogWriter {
public:
    using Sink = std::function<void(const std::string& line)>;
    // `sink` gets every line, on the writer's thread; at most `maxWaiting`
    // lines wait for it, the rest are dropped and counted.
    explicit LogWriter(Sink sink, std::size_t maxWaiting = 10'000);
    ~LogWriter();  // writes what is waiting first
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // From any thread; never waits on the sink.
    void Post(std::string line);
    std::uint64_t Dropped() const;

private:
    Sink sink_;
    std::size_t maxWaiting_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> lines_;
    std::uint64_t dropped_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace board
