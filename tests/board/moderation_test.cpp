// What makes the board's ranks mean something, as a client and a moderator
// meet it: one game is one game however its run went, a name holds one
// place, a game entering the top waits for a moderator's decision (taken
// with `pikotama-board review`), and programs have a board of their own.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "board/review_command.h"
#include "replay/replay_check.h"
#include "tests/board/board_fixture.h"
#include "tests/board/board_server_fixture.h"

namespace {

using nlohmann::json;

board::ServerConfig ReviewTop(int n) {
    board::ServerConfig config;
    config.reviewTop = n;
    return config;
}

json Send(httplib::Client& client, const std::string& name, const replay::Replay& game, int status = 201,
          const std::string& category = "") {
    json body{{"name", name}, {"replay", replay::Write(game)}};
    if (!category.empty()) body["category"] = category;
    const auto res = client.Post("/api/v1/games", body.dump(), "application/json");
    EXPECT_TRUE(res);
    if (!res) return {};
    EXPECT_EQ(res->status, status) << name << ": " << res->body;
    return json::parse(res->body);
}

json BoardOf(httplib::Client& client, const std::string& query = "") {
    const auto res = client.Get("/api/v1/board" + query);
    EXPECT_TRUE(res && res->status == 200);
    return res ? json::parse(res->body) : json{};
}

std::vector<std::string> Names(const json& games) {
    std::vector<std::string> out;
    for (const json& g : games)
        out.push_back(g["name"].get<std::string>() + "#" + std::to_string(g["rank"].get<int>()));
    return out;
}

// True games of three different scores, lowest first.
std::vector<replay::Replay> ThreeScores() {
    std::map<std::int32_t, replay::Replay> byScore;
    for (std::uint32_t seed = 1; byScore.size() < 3 && seed < 40; ++seed) {
        const replay::Replay r = board_test::FinishedGame(seed);
        byScore.emplace(r.score, r);
    }
    std::vector<replay::Replay> out;
    for (auto& [score, r] : byScore) out.push_back(r);
    EXPECT_EQ(out.size(), 3u);
    return out;
}

struct Review {
    int status;
    std::string out, err;
};

Review RunReview(board_test::Board& board, std::vector<std::string> args) {
    args.insert(args.begin(), {"--database", "sqlite:" + board.DatabasePath()});
    std::ostringstream out, err;
    board::ReviewEnvironment env;
    env.user = [] { return "moderator-test"; };
    env.nowMs = [] { return std::int64_t(1'800'000'000'000); };
    const int status = board::RunReview(args, out, err, env);
    return {status, out.str(), err.str()};
}

TEST(BoardGames, TheSameGameHoweverItsRunWentIsOneGame) {
    board_test::Board board(ReviewTop(0));
    auto client = board.Client();
    replay::Replay game = board_test::FinishedGame(4);
    game.best = 1234;
    const json kept = Send(client, "first", game);

    replay::Replay longerTitle = game;
    for (replay::KeyChange& c : longerTitle.changes) c.frame += 30;
    longerTitle.frames += 30;
    replay::Replay otherBest = game;
    otherBest.best = 0;
    replay::Replay overKeys = game;
    overKeys.changes.push_back({game.frames - 1, replay::kKeyRight});  // on the game-over frame
    const std::pair<const char*, replay::Replay> variants[] = {{"a title 30 frames longer", longerTitle},
                                                               {"another best shown", otherBest},
                                                               {"other keys on the game-over frame", overKeys}};
    for (const auto& [what, variant] : variants) {
        ASSERT_EQ(replay::Check(variant, board_test::GameDir(), 50'000).score, game.score) << what;
        const json refused = Send(client, "another name", variant, 409);
        EXPECT_EQ(refused["error"], "this game is already on the board") << what;
    }
    EXPECT_EQ(BoardOf(client)["games"].size(), 1u);

    // Kept as the board writes it: the sender's best is no part of it.
    const auto file = client.Get(kept["replay"].get<std::string>());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->body, replay::Write(otherBest));
    EXPECT_EQ(file->get_header_value("Cache-Control"), "public, max-age=86400");
}

TEST(BoardGames, ANamesBetterGameTakesItsPlaceAndAWorseOneIsKeptOffTheBoard) {
    board_test::Board board(ReviewTop(0));
    auto client = board.Client();
    const auto games = ThreeScores();
    const json middle = Send(client, "ann", games[1]);
    EXPECT_EQ(middle["rank"], 1);
    const json best = Send(client, "ann", games[2]);
    EXPECT_EQ(best["status"], "ranked");
    EXPECT_EQ(best["rank"], 1);
    const json worse = Send(client, "ann", games[0]);
    EXPECT_EQ(worse["status"], "unranked");
    EXPECT_TRUE(worse["rank"].is_null());
    const json list = BoardOf(client);
    ASSERT_EQ(Names(list["games"]), (std::vector<std::string>{"ann#1"})) << "one place for ann";
    EXPECT_EQ(list["games"][0]["id"], best["id"]);
    const auto old = client.Get(middle["replay"].get<std::string>());
    ASSERT_TRUE(old);
    EXPECT_EQ(old->status, 200) << "the replaced game stays watchable";
}

TEST(BoardGames, AGameEnteringTheTopWaitsForAModeratorsDecision) {
    board_test::Board board(ReviewTop(1));
    auto client = board.Client();
    const auto games = ThreeScores();
    // A fresh board's first game enters its top: it waits.
    const json middle = Send(client, "mid", games[1]);
    EXPECT_EQ(middle["status"], "pending");
    EXPECT_EQ(middle["rank"], 1);
    json list = BoardOf(client);
    EXPECT_TRUE(list["games"].empty());
    ASSERT_EQ(list["pending"].size(), 1u);
    EXPECT_EQ(list["pending"][0]["status"], "pending");
    const auto page = client.Get("/board");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("Awaiting review"), std::string::npos);
    EXPECT_NE(page->body.find("<bdi>mid</bdi>"), std::string::npos);

    const std::string id = std::to_string(middle["id"].get<std::int64_t>());
    const Review listed = RunReview(board, {});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("watch: /#game=" + id), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("key changes"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("busiest minute"), std::string::npos) << listed.out;

    const Review approved = RunReview(board, {"approve", id});
    EXPECT_EQ(approved.status, 0) << approved.err;
    list = BoardOf(client);
    EXPECT_EQ(Names(list["games"]), (std::vector<std::string>{"mid#1"}));
    EXPECT_TRUE(list["pending"].empty());

    // Below the top it ranks at once; above it, it waits again.
    EXPECT_EQ(Send(client, "low", games[0])["status"], "ranked");
    const json high = Send(client, "high", games[2]);
    EXPECT_EQ(high["status"], "pending");
    const std::string highId = std::to_string(high["id"].get<std::int64_t>());
    EXPECT_EQ(RunReview(board, {"reject", highId, "--reason", "a program played it"}).status, 0);
    EXPECT_EQ(RunReview(board, {"remove", id, "--reason", "seen again"}).status, 0);
    for (const std::string& gone : {id, highId}) {
        const auto file = client.Get("/api/v1/games/" + gone + "/replay");
        ASSERT_TRUE(file);
        EXPECT_EQ(file->status, 410) << gone;
    }
    EXPECT_EQ(Names(BoardOf(client)["games"]), (std::vector<std::string>{"low#1"}));

    const auto audit = board.Store().DecisionsOn(std::stoll(id));
    ASSERT_EQ(audit.size(), 2u);
    EXPECT_EQ(audit[0].action, "approve");
    EXPECT_EQ(audit[1].action, "remove");
    EXPECT_EQ(audit[1].reason, "seen again");
    EXPECT_EQ(audit[1].moderator, "moderator-test");
    EXPECT_EQ(audit[1].atMs, 1'800'000'000'000);
}

TEST(BoardGames, TheReviewCommandRefusesWhatItCannotDoAndChangesNothing) {
    board_test::Board board(ReviewTop(10));
    auto client = board.Client();
    const std::string id =
        std::to_string(Send(client, "p", board_test::FinishedGame(5))["id"].get<std::int64_t>());
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"approve", "999"}, 1, "no game 999"},
        {{"remove", "999", "--reason", "x"}, 1, "no game 999"},
        {{"reject", id}, 2, "--reason"},
        {{"approve"}, 2, "usage"},
        {{"approve", "12x"}, 2, "usage"},
        {{"ban", id}, 2, "usage"},
        {{"approve", id, "--colour", "red"}, 2, "unknown option"},
    };
    for (const auto& c : cases) {
        const Review r = RunReview(board, c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    const std::string elsewhere = board.DatabasePath() + ".typo";
    EXPECT_EQ(RunReview(board, {"--database", "sqlite:" + elsewhere}).status, 1);
    EXPECT_FALSE(std::filesystem::exists(elsewhere)) << "a review makes no database";
    EXPECT_EQ(RunReview(board, {"reject", id, "--reason", "no"}).status, 0);
    const Review again = RunReview(board, {"approve", id});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("not awaiting review"), std::string::npos) << again.err;
    EXPECT_EQ(board.Store().DecisionsOn(std::stoll(id)).size(), 1u) << "only the decision taken is kept";
    EXPECT_TRUE(board.Store().DecisionsOn(999).empty());
}

TEST(BoardGames, ProgramsHaveABoardOfTheirOwn) {
    board_test::Board board(ReviewTop(10));
    auto client = board.Client();
    const json program = Send(client, "bot", board_test::FinishedGame(6), 201, "tool-assisted");
    EXPECT_EQ(program["status"], "ranked") << "not reviewed";
    const auto form = client.Post(
        "/board", httplib::MultipartFormDataItems{{"name", "bot2", "", ""},
                                                  {"replay", replay::Write(board_test::FinishedGame(7)),
                                                   "best.pkr", "application/octet-stream"},
                                                  {"category", "tool-assisted", "", ""}});
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 201) << form->body;

    EXPECT_TRUE(BoardOf(client)["games"].empty());
    EXPECT_TRUE(BoardOf(client)["pending"].empty());
    const json programs = BoardOf(client, "?category=tool-assisted");
    EXPECT_EQ(programs["games"].size(), 2u);
    EXPECT_EQ(programs["category"], "tool-assisted");
    const auto page = client.Get("/board?category=tool-assisted");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("<bdi>bot</bdi>"), std::string::npos);
    EXPECT_EQ(client.Get("/board")->body.find("<bdi>bot</bdi>"), std::string::npos);

    Send(client, "x", board_test::FinishedGame(8), 400, "speedrun");
    for (const char* path : {"/api/v1/board?category=speedrun", "/board?category=speedrun"}) {
        const auto res = client.Get(path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400) << path;
    }
}

}  // namespace
