// What an operator sees of a board from outside: the access log's lines,
// the addresses in them only as far as asked, and /metrics.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <mutex>
#include <nlohmann/json.hpp>

#include "board/access_log.h"
#include "board/board_server.h"
#include "board/metrics.h"
#include "replay/replay_check.h"
#include "tests/board/board_server_fixture.h"

namespace {

using testing::HasSubstr;
using testing::Not;

TEST(BoardAccessLog, AddressesAreLoggedAsFarAsAsked) {
    struct Case {
        const char* address;
        board::LogAddress mode;
        const char* logged;
    };
    const Case cases[] = {
        {"203.0.113.77", board::LogAddress::Truncated, "203.0.113.0/24"},
        {"2001:db8:1:2:3:4:5:6", board::LogAddress::Truncated, "2001:db8:1::/48"},
        {"::1", board::LogAddress::Truncated, "::/48"},
        {"203.0.113.77", board::LogAddress::Full, "203.0.113.77"},
        {"203.0.113.77", board::LogAddress::Off, "-"},
        {"2001:db8::1", board::LogAddress::Off, "-"},
        {"not an address", board::LogAddress::Truncated, "-"},
    };
    for (const Case& c : cases) EXPECT_EQ(board::LoggedAddress(c.address, c.mode), c.logged) << c.address;
}

TEST(BoardAccessLog, AQueryIsLoggedByItsNamesAndNothingBreaksTheLine) {
    EXPECT_EQ(board::LoggedTarget("/api/v1/board", "page=2&per_page=10"), "/api/v1/board?page&per_page");
    EXPECT_EQ(board::LoggedTarget("/board", ""), "/board");
    EXPECT_EQ(board::LoggedTarget("/a b\"c\x1b", "n=1&=x&&m"), "/a?b?c??n&m");
    EXPECT_EQ(board::LoggedTarget("/x", "name%3Dsecret"), "/x?name?3Dsecret") << "a name is never a value";
    const std::string line = board::AccessLine(
        {1'700'000'000'000, "GET", "/" + std::string(300, 'a'), "", 200, 12, 1500, "203.0.113.0/24"});
    EXPECT_THAT(line, testing::StartsWith("2023-11-14T22:13:20Z 203.0.113.0/24 GET /aaa"));
    EXPECT_THAT(line, testing::EndsWith("... 200 12 0.001500"));
}

// Every line the board logs, as it logs them.
struct Lines {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::function<void(std::string)> Sink() {
        return [this](std::string line) {
            std::lock_guard lock(mutex);
            lines.push_back(std::move(line));
        };
    }
    std::vector<std::string> Taken() {
        std::lock_guard lock(mutex);
        return lines;
    }
};

TEST(BoardAccessLog, EveryRequestAndEveryRefusedGameHasItsLineAndItsCount) {
    Lines log;
    board::ServerConfig config;
    config.log = log.Sink();
    config.trustedProxies = {"127.0.0.1"};
    config.moreMetrics = [] { return std::string("pikotama_board_extra 1\n"); };
    // A game of seed 7 is not true.
    const auto check = [](const replay::Replay& r) {
        return replay::Verdict{r.seed != 7, r.seed == 7 ? "the player was hit on frame 3" : "", r.score, r.frames};
    };
    board_test::Board board(config, check);
    const auto game = [](std::uint32_t seed) {
        replay::Replay r;
        r.seed = seed;
        r.frames = 100;
        r.changes = {{0, replay::kKeySpace}};
        return nlohmann::json{{"name", "a"}, {"replay", replay::Write(r)}}.dump();
    };
    httplib::Client client = board.Client();
    const httplib::Headers from{{"X-Forwarded-For", "198.51.100.23"}};
    ASSERT_EQ(client.Get("/api/v1/board?page=1&per_page=5", from)->status, 200);
    ASSERT_EQ(client.Post("/api/v1/games", from, game(1), "application/json")->status, 201);
    ASSERT_EQ(client.Post("/api/v1/games", from, game(7), "application/json")->status, 422);
    ASSERT_EQ(client.Post("/api/v1/games", from, game(1), "application/json")->status, 409);
    ASSERT_EQ(client.Post("/api/v1/games", from, "{", "application/json")->status, 400);
    ASSERT_EQ(client.Get("/no/such/%0apage", from)->status, 404);

    const std::vector<std::string> lines = log.Taken();
    const auto logged = [&lines](const std::string& part) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(part) != l.npos; });
    };
    EXPECT_EQ(logged(" 198.51.100.0/24 GET /api/v1/board?page&per_page 200 "), 1) << testing::PrintToString(lines);
    EXPECT_EQ(logged(" 198.51.100.0/24 POST /api/v1/games 201 "), 1);
    EXPECT_EQ(logged(" POST /api/v1/games 422 "), 1);
    EXPECT_EQ(logged("game refused: 422 the player was hit on frame 3"), 1);
    EXPECT_EQ(logged("game refused: 409 "), 1);
    EXPECT_EQ(logged("game refused: 400 "), 1);
    EXPECT_EQ(logged(" GET /no/such/%0apage 404 "), 1) << "a path as sent, still encoded";
    EXPECT_EQ(logged("198.51.100.23"), 0) << "truncated by default";
    EXPECT_EQ(logged("page=1"), 0);

    const auto metrics = client.Get("/metrics");
    ASSERT_EQ(metrics->status, 200);
    EXPECT_THAT(metrics->get_header_value("Content-Type"), testing::StartsWith("text/plain; version=0.0.4"));
    const std::string& text = metrics->body;
    for (const char* expected : {
             "pikotama_board_requests_total{route=\"/api/v1/board\",status=\"200\"} 1\n",
             "pikotama_board_requests_total{route=\"/api/v1/games\",status=\"422\"} 1\n",
             "pikotama_board_requests_total{route=\"/api/v1/games\",status=\"201\"} 1\n",
             "pikotama_board_requests_total{route=\"other\",status=\"404\"} 1\n",
             "pikotama_board_games_total{outcome=\"accepted\"} 1\n",
             "pikotama_board_games_total{outcome=\"refused\"} 1\n",
             "pikotama_board_games_total{outcome=\"duplicate\"} 1\n",
             "pikotama_board_games_total{outcome=\"invalid\"} 1\n",
             "# TYPE pikotama_board_verify_seconds histogram\n",
             "pikotama_board_database_errors_total 0\n",
             "pikotama_board_verifier_queue 0\n",
             "pikotama_board_connections_open ",
             "pikotama_board_extra 1\n",
         })
        EXPECT_THAT(text, HasSubstr(expected));
    EXPECT_THAT(text, Not(HasSubstr("/no/such"))) << "labels come from a fixed list";
}

TEST(BoardMetrics, TheVerificationHistogramCountsEachGameInEveryBucketAboveIt) {
    board::Metrics metrics;
    metrics.Verified(0.003);
    metrics.Verified(0.2);
    metrics.Verified(30);
    const std::string text = metrics.Text();
    for (const char* expected : {
             "pikotama_board_verify_seconds_bucket{le=\"0.005\"} 1\n",
             "pikotama_board_verify_seconds_bucket{le=\"0.1\"} 1\n",
             "pikotama_board_verify_seconds_bucket{le=\"0.25\"} 2\n",
             "pikotama_board_verify_seconds_bucket{le=\"10\"} 2\n",
             "pikotama_board_verify_seconds_bucket{le=\"+Inf\"} 3\n",
             "pikotama_board_verify_seconds_count 3\n",
         })
        EXPECT_THAT(text, HasSubstr(expected));
}

TEST(BoardAccessLog, TheWriterKeepsOrderAndDropsWhatAStalledSinkCannotTake) {
    std::mutex gate;
    std::vector<std::string> written;
    std::unique_lock stalled(gate);
    {
        board::LogWriter writer(
            [&](const std::string& line) {
                std::lock_guard wait(gate);
                written.push_back(line);
            },
            2);
        for (int i = 0; i < 10; ++i) writer.Post(std::to_string(i));  // never waits on the stalled sink
        // The writer took one line, two wait: the other seven are dropped.
        // Whether it took "0" before the rest came is its thread's timing,
        // so only the bounds are certain here.
        EXPECT_GE(writer.Dropped(), 7u);
        EXPECT_LE(writer.Dropped(), 8u);
        stalled.unlock();
    }
    ASSERT_GE(written.size(), 2u);
    EXPECT_EQ(written.front(), "0");
    EXPECT_TRUE(std::is_sorted(written.begin(), written.end()));
}

// A database that is gone: every call fails as a lost server's would.
class GoneStore : public board::Store {
public:
    board::Inserted Insert(const board::NewGame&) override { throw Gone(); }
    std::vector<board::BoardGame> Board(std::int64_t, int) override { throw Gone(); }
    bool Contains(const std::string&) override { throw Gone(); }
    std::optional<std::string> ReplayOf(std::int64_t) override { throw Gone(); }
    void CheckWritable() override { throw Gone(); }

private:
    static board::StoreError Gone() { return board::StoreError("cannot connect to the database: no such socket"); }
};

TEST(BoardAccessLog, EveryDatabaseErrorHasItsLineAndItsCount) {
    Lines log;
    board::ServerConfig config;
    config.log = log.Sink();
    GoneStore store;
    board::VerifierPool pool(1, 1, [](const replay::Replay& r) {
        return replay::Verdict{true, "", r.score, r.frames};
    });
    board::BoardServer server(config, store, pool);
    const auto ask = [&server](std::string path) {
        board::HttpRequest req;
        req.method = "GET";
        req.target = req.path = std::move(path);
        req.peer = "192.0.2.9";
        auto answered = std::make_shared<std::promise<board::HttpResponse>>();
        auto answer = answered->get_future();
        server.Handle(req, [answered](board::HttpResponse res) { answered->set_value(std::move(res)); });
        return answer.get();
    };
    EXPECT_EQ(ask("/api/v1/board").status, 503);
    EXPECT_EQ(ask("/board").status, 503);
    const std::vector<std::string> lines = log.Taken();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "pikotama-board: database error: cannot connect to the database: no such socket"),
              2)
        << testing::PrintToString(lines);
    EXPECT_THAT(ask("/metrics").body, HasSubstr("pikotama_board_database_errors_total 2\n"));
}

}  // namespace
