// The board's HTTP transport: connections on one event loop, so a slow or a
// silent client holds a few kilobytes and a timer, never a thread. Each
// connection reads one request at a time through RequestParser (its limits),
// hands it to the handler and reads the next only once the answer is
// written, so pipelined requests are answered in order. The handler must
// not block: it answers through Respond, from any thread, when it can.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/http_message.h"
#include "board/http_parse.h"

namespace board {

struct TransportConfig {
    HttpLimits limits;
    std::chrono::milliseconds requestTimeout{10'000};  // from a request's first byte to its last
    std::chrono::milliseconds idleTimeout{5'000};      // a connection with no request under way
    std::chrono::milliseconds writeTimeout{10'000};    // an answer the client does not read
    std::size_t maxConnections = 4096;                 // at once; more are closed as they come
    std::size_t maxPerAddress = 64;                    // at once from one address (its key below)
    // The key connections are counted by (an IPv6 /64, say); the address
    // itself when unset. An empty key is not counted (a trusted proxy's).
    std::function<std::string(const std::string& address)> addressKey;
    // Told of each request the transport refuses by itself (malformed, too
    // large), which no handler sees: its peer, status and body's bytes.
    std::function<void(const std::string& peer, int status, std::size_t bytes)> refused;
};

// Answers a request, once, from any thread.
using Respond = std::function<void(HttpResponse)>;
using Handler = std::function<void(HttpRequest, Respond)>;

class HttpTransport {
public:
    HttpTransport(TransportConfig config, Handler handler);
    ~HttpTransport();
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    // Binds `host`:`port` (0: any free port) and returns the port, or -1.
    int Bind(const std::string& host, int port);
    // Serves on this thread until Stop() and every request taken in is answered.
    void Run();
    // From any thread: takes no more connections, closes the idle ones; the
    // ones with a request under way close once it is answered.
    void Stop();
    // Connections open now; from any thread.
    std::size_t OpenConnections() const;

    struct Impl;  // the event loop and its connections

private:
    std::unique_ptr<Impl> impl_;
};

// The reason phrase of a status ("Not Found").
const char* StatusText(int status);

}  // namespace board
