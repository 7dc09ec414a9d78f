// The board's transport as an attacker meets it, on raw sockets of the
// loopback: every way of framing a request past its bounds gets its status
// and a closed connection, slow and idle clients hold no thread a reader
// needs, and games waiting for a verifier hold none either.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "replay/replay_file.h"
#include "tests/board/board_fixture.h"
#include "tests/board/board_server_fixture.h"

namespace {

using board_test::Board;

// A connection from `from` (any 127.x address) to the board. Its reads end
// after a minute whatever happens: a watchdog, not a measure.
class Raw {
public:
    Raw(int port, const char* from = "127.0.0.1") : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        // Bound to `from`, or no connection: a test of several addresses must
        // not quietly come from one.
        const bool bound = ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(std::uint16_t(port));
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        connected_ = bound && ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        timeval minute{60, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &minute, sizeof minute);
    }
    ~Raw() { ::close(fd_); }
    bool Connected() const { return connected_; }
    // NOLINTBEGIN(readability-make-member-function-const): each call moves the connection on
    // False once the board has closed its side (a reset included).
    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(std::size_t(n));
        }
        return true;
    }
    // Everything until the board closes the connection.
    std::string ReadToEnd() {
        std::string all;
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) return all;
            all.append(chunk, std::size_t(n));
        }
    }
    // One answer's status, reading its head and its body (by Content-Length).
    int ReadAnswer() {
        std::string head;
        char c;
        while (!head.ends_with("\r\n\r\n")) {
            if (::recv(fd_, &c, 1, 0) != 1) return 0;
            head += c;
        }
        const auto at = head.find("Content-Length: ");
        std::size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
        for (; length > 0; --length)
            if (::recv(fd_, &c, 1, 0) != 1) return 0;
        return std::stoi(head.substr(9, 3));
    }
    // NOLINTEND(readability-make-member-function-const)

private:
    int fd_;
    bool connected_ = false;
};

int StatusOf(const std::string& answer) { return answer.size() > 12 ? std::stoi(answer.substr(9, 3)) : 0; }

std::string Chunked(std::size_t bytes) {
    std::string body;
    const std::string chunk(4096, 'x');
    for (std::size_t sent = 0; sent < bytes; sent += chunk.size()) body += "1000\r\n" + chunk + "\r\n";
    return body + "0\r\n\r\n";
}

std::string Fields(int count, std::size_t valueBytes) {
    std::string fields;
    for (int i = 0; i < count; ++i)
        fields += "X-F" + std::to_string(i) + ": " + std::string(valueBytes, 'v') + "\r\n";
    return fields;
}

TEST(BoardHttpLimits, EachFramingPastItsBoundsHasItsStatusAndEndsTheConnection) {
    Board board;
    const std::string host = "Host: 127.0.0.1\r\n";
    const struct {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"a chunked body past 64 KiB",
         "POST /api/v1/games HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n" + Chunked(256 << 10),
         413},
        {"a length announced past 64 KiB",
         "POST /api/v1/games HTTP/1.1\r\n" + host + "Content-Length: 100000000\r\n\r\n", 413},
        {"two lengths that differ",
         "POST /api/v1/games HTTP/1.1\r\n" + host + "Content-Length: 2\r\nContent-Length: 40\r\n\r\n{}", 400},
        {"a length list", "POST /api/v1/games HTTP/1.1\r\n" + host + "Content-Length: 2, 2\r\n\r\n{}", 400},
        {"chunked beside a length",
         "POST /api/v1/games HTTP/1.1\r\n" + host +
             "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         400},
        {"a length beside chunked",
         "POST /api/v1/games HTTP/1.1\r\n" + host +
             "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n",
         400},
        {"an encoding the board does not frame",
         "POST /api/v1/games HTTP/1.1\r\n" + host + "Transfer-Encoding: gzip\r\n\r\n", 400},
        {"101 header fields", "GET /healthz HTTP/1.1\r\n" + host + Fields(101, 1) + "\r\n", 431},
        {"a field of 9 KiB", "GET /healthz HTTP/1.1\r\n" + host + Fields(1, 9 << 10) + "\r\n", 431},
        {"a head of 40 KiB in fields of 1 KiB", "GET /healthz HTTP/1.1\r\n" + host + Fields(40, 1 << 10) + "\r\n",
         431},
        {"a head line of a megabyte that never ends",
         "GET /healthz HTTP/1.1\r\nX-Long: " + std::string(1 << 20, 'v'), 431},
        {"a request line of 9 KiB", "GET /" + std::string(9 << 10, 'a') + " HTTP/1.1\r\n" + host + "\r\n", 414},
        {"HTTP/1.1 without Host", "GET /healthz HTTP/1.1\r\n\r\n", 400},
        {"two Hosts", "GET /healthz HTTP/1.1\r\n" + host + host + "\r\n", 400},
        {"not HTTP", "hello\r\n\r\n", 400},
        {"a method the route does not take",
         "DELETE /api/v1/board HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 405},
        {"a game by GET", "GET /api/v1/games HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 405},
    };
    for (const auto& c : cases) {
        Raw raw(board.Port());
        ASSERT_TRUE(raw.Connected());
        // The board may answer and close before it has read all of it.
        raw.Send(c.request);
        const std::string answer = raw.ReadToEnd();
        EXPECT_EQ(StatusOf(answer), c.status) << c.what << ": " << answer.substr(0, 200);
    }
    EXPECT_EQ(board.Client().Get("/healthz")->status, 200) << "the board still serves";
}

// What the transport refuses by itself never reaches the routes, yet has
// its line in the access log and its count like any answer.
TEST(BoardHttpLimits, ARequestRefusedUnreadIsLoggedAndCounted) {
    std::mutex mutex;
    std::vector<std::string> lines;
    board::ServerConfig config;
    config.log = [&](std::string line) {
        std::lock_guard lock(mutex);
        lines.push_back(std::move(line));
    };
    Board board(config);
    Raw raw(board.Port());
    ASSERT_TRUE(raw.Send("GET / HTTP/1.1\r\nHost: x\r\nno colon here\r\n\r\n"));
    EXPECT_EQ(raw.ReadAnswer(), 400);
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(" 127.0.0.0/24 - - 400 "), std::string::npos) << lines[0];
    }
    const auto metrics = board.Client().Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_NE(metrics->body.find("pikotama_board_requests_total{route=\"other\",status=\"400\"} 1\n"),
              std::string::npos);
}

TEST(BoardHttpLimits, PipelinedRequestsAreAnsweredInOrder) {
    Board board;
    Raw raw(board.Port());
    const std::string get = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_TRUE(raw.Send(get + "GET /nothing-here HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" + get));
    EXPECT_EQ(raw.ReadAnswer(), 200);
    EXPECT_EQ(raw.ReadAnswer(), 404);
    EXPECT_EQ(raw.ReadAnswer(), 200);
}

TEST(BoardHttpLimits, AClientAsking100ContinueGetsToSendItsBody) {
    Board board;
    Raw raw(board.Port());
    ASSERT_TRUE(
        raw.Send("POST /api/v1/games HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                 "Expect: 100-continue\r\nContent-Length: 2\r\n\r\n"));
    EXPECT_EQ(raw.ReadAnswer(), 100);
    ASSERT_TRUE(raw.Send("[]"));
    EXPECT_EQ(raw.ReadAnswer(), 400);
}

TEST(BoardHttpLimits, SlowAndIdleConnectionsHoldNoReadersThread) {
    board::ServerConfig config;
    config.httpThreads = 2;
    config.transport.maxPerAddress = 1000;
    Board board(config);
    // More slow clients than the old server had threads, each keeping its
    // head open with a byte now and then for as long as the test reads.
    std::vector<std::unique_ptr<Raw>> slow;
    for (int i = 0; i < 100; ++i) {
        slow.push_back(std::make_unique<Raw>(board.Port(), i % 2 ? "127.0.0.2" : "127.0.0.3"));
        ASSERT_TRUE(slow.back()->Connected());
        if (i % 2) slow.back()->Send("GET /healthz HTTP/1.1\r\n");
    }
    std::atomic<bool> done{false};
    std::thread dribble([&] {
        while (!done) {
            for (auto& s : slow) s->Send("X");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    auto client = board.Client();
    for (int i = 0; i < 20; ++i) {
        const auto read = client.Get("/api/v1/board");
        ASSERT_TRUE(read);
        EXPECT_EQ(read->status, 200);
    }
    done = true;
    dribble.join();
}

TEST(BoardHttpLimits, ConnectionsPastAnAddresssShareAreClosedAndOthersServed) {
    board::ServerConfig config;
    config.transport.maxPerAddress = 4;
    Board board(config);
    std::vector<std::unique_ptr<Raw>> held;
    for (int i = 0; i < 4; ++i) held.push_back(std::make_unique<Raw>(board.Port(), "127.0.0.5"));
    // The four are counted once the board has taken them: one answer each.
    for (auto& h : held) {
        ASSERT_TRUE(h->Send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
        ASSERT_EQ(h->ReadAnswer(), 200);
    }
    Raw fifth(board.Port(), "127.0.0.5");
    fifth.Send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(fifth.ReadToEnd(), "") << "closed unanswered";
    Raw other(board.Port(), "127.0.0.6");
    ASSERT_TRUE(other.Send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(other.ReadAnswer(), 200);
}

// A trusted proxy carries everybody's requests: its connections are not
// held to one address's share.
TEST(BoardHttpLimits, ATrustedProxysConnectionsAreNotCapped) {
    board::ServerConfig config;
    config.transport.maxPerAddress = 2;
    config.trustedProxies = {"127.0.0.7"};
    Board board(config);
    std::vector<std::unique_ptr<Raw>> held;
    for (int i = 0; i < 5; ++i) {
        held.push_back(std::make_unique<Raw>(board.Port(), "127.0.0.7"));
        ASSERT_TRUE(held.back()->Send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
        EXPECT_EQ(held.back()->ReadAnswer(), 200) << "connection " << i;
    }
}

TEST(BoardHttpLimits, SlowRequestsAndIdleConnectionsAreClosedAtTheirDeadlines) {
    board::ServerConfig config;
    config.transport.requestTimeout = std::chrono::milliseconds(200);
    config.transport.idleTimeout = std::chrono::milliseconds(100);
    Board board(config);
    Raw idle(board.Port());
    EXPECT_EQ(idle.ReadToEnd(), "");
    Raw slow(board.Port());
    ASSERT_TRUE(slow.Send("GET /healthz HTTP/1.1\r\n"));
    EXPECT_EQ(slow.ReadToEnd(), "");
    // Its body owed after 100 Continue is still owed by the deadline.
    Raw owing(board.Port());
    ASSERT_TRUE(
        owing.Send("POST /api/v1/games HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
                   "Content-Length: 10\r\n\r\n"));
    EXPECT_EQ(owing.ReadAnswer(), 100);
    EXPECT_EQ(owing.ReadToEnd(), "");
    Raw kept(board.Port());
    ASSERT_TRUE(kept.Send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(kept.ReadAnswer(), 200);
    EXPECT_EQ(kept.ReadToEnd(), "") << "idle after its answer, then closed";
}

// Games waiting for their verdict hold no thread: reads are answered while
// every verifier plays and its queue is full, and one more game is refused
// at once with Retry-After.
TEST(BoardHttpLimits, GamesWaitingForAVerifierHoldUpNoRead) {
    std::promise<void> release;
    std::shared_future<void> open = release.get_future().share();
    std::atomic<int> started{0};
    board::ServerConfig config;
    config.httpThreads = 2;
    Board board(
        config,
        [&](const replay::Replay& r) {
            ++started;
            open.wait();
            return replay::Verdict{true, "", r.score, r.frames};
        },
        1, 3);
    std::vector<std::future<int>> games;
    for (std::uint32_t seed = 20; seed < 24; ++seed) {
        const std::string body =
            nlohmann::json{{"name", "a"}, {"replay", replay::Write(board_test::FinishedGame(seed))}}.dump();
        games.push_back(std::async(std::launch::async, [&board, body] {
            return board.Client().Post("/api/v1/games", body, "application/json")->status;
        }));
    }
    // Four games: one playing, three queued. The fifth finds no place.
    while (started < 1 || board.Pool().Queued() < 3) std::this_thread::yield();
    const auto busy = board.Client().Post(
        "/api/v1/games",
        nlohmann::json{{"name", "b"}, {"replay", replay::Write(board_test::FinishedGame(25))}}.dump(),
        "application/json");
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->status, 503);
    EXPECT_EQ(busy->get_header_value("Retry-After"), "5");
    for (int i = 0; i < 10; ++i) {
        const auto read = board.Client().Get("/api/v1/board");
        ASSERT_TRUE(read);
        EXPECT_EQ(read->status, 200);
        EXPECT_EQ(board.Client().Get("/board")->status, 200);
    }
    release.set_value();
    for (auto& g : games) EXPECT_EQ(g.get(), 201);
}

}  // namespace
