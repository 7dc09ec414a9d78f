// The store's promises, the same on both databases: ranks, ties by date,
// the same replay refused, paging, bytes kept exactly, names kept verbatim
// (bound, never spliced), and everything still there when opened again.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <thread>

#include <libpq-fe.h>
#include <sqlite3.h>

#include "board/schema.h"
#include "board/store.h"
#include "tests/board/board_fixture.h"
#include "tests/support/process.h"

namespace {

using board::BoardGame;
using board::NewGame;

// One database of one kind per test: opened, reopened, removed at the end.
class StoreTest : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        db_ = board_test::TestDatabase::Create(GetParam());
        if (!db_) GTEST_SKIP() << "no test PostgreSQL (run through ctest)";
        url_ = db_->Url();
        store_ = board::OpenStore(url_, 4);
    }
    void TearDown() override { store_.reset(); }
    static NewGame Game(std::string name, std::int32_t score, std::int64_t at, std::string replay) {
        NewGame game;
        game.name = std::move(name);
        game.score = score;
        game.frames = 100;
        game.createdAtMs = at;
        game.digest = "digest:" + replay;
        game.replay = std::move(replay);
        return game;
    }

    std::unique_ptr<board_test::TestDatabase> db_;
    std::string url_;
    std::unique_ptr<board::Store> store_;
};

TEST_P(StoreTest, RanksByScoreThenDateAndRefusesTheSameReplay) {
    EXPECT_EQ(store_->Insert(Game("a", 50, 1000, "r1")).game.rank, 1);
    EXPECT_EQ(store_->Insert(Game("b", 70, 2000, "r2")).game.rank, 1);
    // Equal scores: the earlier game ranks first, whatever order they arrive in.
    EXPECT_EQ(store_->Insert(Game("c", 50, 3000, "r3")).game.rank, 3);
    const auto earlier = store_->Insert(Game("d", 50, 500, "r4"));
    EXPECT_FALSE(earlier.duplicate);
    EXPECT_EQ(earlier.game.rank, 2);
    EXPECT_EQ(earlier.game.name, "d");

    const auto again = store_->Insert(Game("e", 99, 4000, "r2"));
    EXPECT_TRUE(again.duplicate);
    EXPECT_TRUE(store_->Contains("digest:r2"));
    EXPECT_FALSE(store_->Contains("digest:r9"));

    const auto board = store_->Board(board::kPeople, 0, 100);
    ASSERT_EQ(board.size(), 4u);
    std::vector<std::string> names;
    for (const BoardGame& g : board) names.push_back(g.name + std::to_string(g.rank));
    EXPECT_EQ(names, (std::vector<std::string>{"b1", "d2", "a3", "c4"}));
    EXPECT_EQ(board[1].createdAtMs, 500);
    EXPECT_EQ(board[1].frames, 100u);
}

TEST_P(StoreTest, PagesContinueTheRanks) {
    for (int i = 0; i < 7; ++i) store_->Insert(Game("p" + std::to_string(i), 10 * i, i, "g" + std::to_string(i)));
    const auto second = store_->Board(board::kPeople, 3, 3);
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[0].rank, 4);
    EXPECT_EQ(second[0].score, 30);
    EXPECT_EQ(store_->Board(board::kPeople, 6, 3).size(), 1u);
    EXPECT_TRUE(store_->Board(board::kPeople, 7, 3).empty());
}

TEST_P(StoreTest, KeepsBytesAndNamesExactlyAcrossAReopen) {
    // A name that would end a quoted SQL string, and a replay holding every
    // byte value: both come back as sent.
    const std::string name = "x'); DROP TABLE games;--";
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += char(b);
    const auto id = store_->Insert(Game(name, 5, 1, bytes)).game.id;
    store_->Insert(Game("ピコタマ", 6, 2, "second"));
    store_ = board::OpenStore(url_, 2);
    EXPECT_EQ(store_->ReplayOf(id)->bytes, bytes);
    EXPECT_EQ(store_->ReplayOf(id + 1000), std::nullopt);
    const auto board = store_->Board(board::kPeople, 0, 10);
    ASSERT_EQ(board.size(), 2u);
    EXPECT_EQ(board[0].name, "ピコタマ");
    EXPECT_EQ(board[1].name, name);
}

TEST_P(StoreTest, ConcurrentInsertsOfOneReplayKeepOne) {
    std::vector<std::thread> threads;
    std::atomic<int> added{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i)
                if (!store_->Insert(Game("g" + std::to_string(i), i, i, "same" + std::to_string(i))).duplicate)
                    ++added;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(added.load(), 10);
    EXPECT_EQ(store_->Board(board::kPeople, 0, 100).size(), 10u);
}

// Games of one name committed at once still give it one place, its best.
TEST_P(StoreTest, ConcurrentGamesOfOneNameHoldOnePlace) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i)
                store_->Insert(Game("same", 10 * i + t, i, "n" + std::to_string(t * 5 + i)));
        });
    for (auto& t : threads) t.join();
    const auto board = store_->Board(board::kPeople, 0, 100);
    ASSERT_EQ(board.size(), 1u);
    EXPECT_EQ(board[0].score, 43);
}

// A name holds one place on each board, its best approved game: a better
// one takes it, a worse one is kept off it, and when its best is removed
// the one before comes back.
TEST_P(StoreTest, ANameHoldsOnePlaceWithItsBestGame) {
    const auto first = store_->Insert(Game("ann", 50, 1, "a1"));
    store_->Insert(Game("bob", 60, 2, "b1"));
    const auto worse = store_->Insert(Game("ann", 40, 3, "a2"));
    EXPECT_EQ(worse.standing, board::Standing::kUnranked);
    const auto better = store_->Insert(Game("ann", 70, 4, "a3"));
    EXPECT_EQ(better.standing, board::Standing::kRanked);
    EXPECT_EQ(better.game.rank, 1);
    const auto names = [&](const std::string& category) {
        std::vector<std::string> out;
        for (const BoardGame& g : store_->Board(category, 0, 100))
            out.push_back(g.name + std::to_string(g.score) + "#" + std::to_string(g.rank));
        return out;
    };
    EXPECT_EQ(names(board::kPeople), (std::vector<std::string>{"ann70#1", "bob60#2"}));
    EXPECT_EQ(store_->ReplayOf(first.game.id)->bytes, "a1") << "a replaced game stays watchable";
    EXPECT_FALSE(store_->ReplayOf(worse.game.id)->withdrawn);

    // The same name on the programs' board is another place.
    NewGame program = Game("ann", 10, 5, "t1");
    program.category = board::kToolAssisted;
    EXPECT_EQ(store_->Insert(program).game.rank, 1);
    EXPECT_EQ(names(board::kToolAssisted), (std::vector<std::string>{"ann10#1"}));
    EXPECT_EQ(names(board::kPeople).size(), 2u);

    ASSERT_EQ(store_->Decide({better.game.id, "remove", "mod", "cheat", 9}), board::Decided::kDone);
    EXPECT_EQ(names(board::kPeople), (std::vector<std::string>{"bob60#1", "ann50#2"}));
}

TEST_P(StoreTest, AGameEnteringTheTopWaitsForAModerator) {
    const auto add = [&](std::string name, std::int32_t score, std::string replay, int reviewTop = 2,
                         std::string category = board::kPeople) {
        NewGame game = Game(std::move(name), score, score, std::move(replay));
        game.reviewTop = reviewTop;
        game.category = std::move(category);
        game.playStart = 1;
        game.playEnd = 90;
        return store_->Insert(game);
    };
    add("a", 100, "ra", 0);
    add("b", 90, "rb", 0);
    const auto low = add("c", 10, "rc");
    EXPECT_EQ(low.standing, board::Standing::kRanked) << "below the top: ranked at once";
    EXPECT_EQ(low.game.rank, 3);
    const auto high = add("d", 95, "rd");
    EXPECT_EQ(high.standing, board::Standing::kPending);
    EXPECT_EQ(high.game.rank, 2) << "the place it would take";
    const auto program = add("e", 999, "re", 2, board::kToolAssisted);
    EXPECT_EQ(program.standing, board::Standing::kRanked) << "the programs' board is not reviewed";

    ASSERT_EQ(store_->Board(board::kPeople, 0, 10).size(), 3u);
    auto pending = store_->Pending(10);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].game.id, high.game.id);
    EXPECT_EQ(pending[0].game.rank, 2);
    EXPECT_EQ(pending[0].playEnd, 90u);
    EXPECT_FALSE(store_->ReplayOf(high.game.id)->withdrawn) << "a moderator watches it";

    using board::Decided;
    EXPECT_EQ(store_->Decide({high.game.id + 100, "approve", "mod", "", 1}), Decided::kNoSuchGame);
    EXPECT_EQ(store_->Decide({low.game.id, "approve", "mod", "", 1}), Decided::kNotPending);
    EXPECT_EQ(store_->Decide({high.game.id, "approve", "mod", "watched it", 2}), Decided::kDone);
    EXPECT_TRUE(store_->Pending(10).empty());
    EXPECT_EQ(store_->Board(board::kPeople, 0, 10).at(1).id, high.game.id);

    const auto another = add("f", 200, "rf");
    EXPECT_EQ(store_->Decide({another.game.id, "reject", "mod", "a program", 3}), Decided::kDone);
    EXPECT_TRUE(store_->ReplayOf(another.game.id)->withdrawn);
    EXPECT_EQ(store_->Decide({another.game.id, "remove", "mod", "again", 4}), Decided::kAlreadyWithdrawn);
    EXPECT_EQ(store_->Decide({high.game.id, "remove", "mod2", "seen again", 5}), Decided::kDone);
    EXPECT_TRUE(store_->ReplayOf(high.game.id)->withdrawn);
    EXPECT_EQ(store_->Board(board::kPeople, 0, 10).size(), 3u);

    const auto audit = store_->DecisionsOn(high.game.id);
    ASSERT_EQ(audit.size(), 2u) << "refused decisions leave no row";
    EXPECT_EQ(audit[0].action, "approve");
    EXPECT_EQ(audit[0].moderator, "mod");
    EXPECT_EQ(audit[0].reason, "watched it");
    EXPECT_EQ(audit[0].atMs, 2);
    EXPECT_EQ(audit[1].action, "remove");
    EXPECT_EQ(audit[1].moderator, "mod2");
    EXPECT_TRUE(store_->DecisionsOn(high.game.id + 100).empty());
}

INSTANTIATE_TEST_SUITE_P(Databases, StoreTest, testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// Statements run on a test database with neither backend's help: how a
// database of an older board is made, and how a test reads what the
// migration left.
std::vector<std::string> Raw(const std::string& url, const std::string& sql) {
    std::vector<std::string> first;
    if (url.starts_with("sqlite:")) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(url.substr(7).c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        const auto row = [](void* out, int, char** values, char**) {
            auto& column = *static_cast<std::vector<std::string>*>(out);
            column.push_back(values[0] ? values[0] : "");
            return 0;
        };
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), row, &first, &error), SQLITE_OK) << sql << ": " << error;
        sqlite3_free(error);
        sqlite3_close(db);
        return first;
    }
    PGconn* conn = PQconnectdb(url.c_str());
    PGresult* result = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) << sql << ": " << PQerrorMessage(conn);
    for (int r = 0; r < PQntuples(result); ++r) first.push_back(PQgetvalue(result, r, 0));
    PQclear(result);
    PQfinish(conn);
    return first;
}

class MigrationTest : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        db_ = board_test::TestDatabase::Create(GetParam());
        if (!db_) GTEST_SKIP() << "no test PostgreSQL (run through ctest)";
        url_ = db_->Url();
        sqlite_ = GetParam() == "sqlite";
    }
    std::string Version() {
        return Raw(url_, sqlite_ ? "PRAGMA user_version" : "SELECT version FROM schema_version").at(0);
    }
    // The board's first table, as its first release made it (version 1,
    // which recorded no version), holding three games.
    void MakeVersion1() {
        Raw(url_, sqlite_ ? "CREATE TABLE IF NOT EXISTS games (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            " name TEXT NOT NULL, score INTEGER NOT NULL, frames INTEGER NOT NULL,"
                            " created_at INTEGER NOT NULL, digest BLOB NOT NULL UNIQUE, replay BLOB NOT NULL)"
                          : "CREATE TABLE IF NOT EXISTS games (id BIGSERIAL PRIMARY KEY, name TEXT NOT NULL,"
                            " score INTEGER NOT NULL, frames BIGINT NOT NULL, created_at BIGINT NOT NULL,"
                            " digest BYTEA NOT NULL UNIQUE, replay BYTEA NOT NULL)");
        Raw(url_, "CREATE INDEX IF NOT EXISTS games_by_rank ON games (score DESC, created_at ASC, id ASC)");
        const std::string blob = sqlite_ ? "X'" : "'\\x";
        Raw(url_,
            "INSERT INTO games (name, score, frames, created_at, digest, replay) VALUES"
            " ('old', 10, 100, 1, " +
                blob + "01', " + blob +
                "41'),"
                " ('old', 20, 200, 2, " +
                blob + "02', " + blob +
                "42'),"
                " ('other', 15, 150, 3, " +
                blob + "03', " + blob + "43')");
    }
    std::unique_ptr<board_test::TestDatabase> db_;
    std::string url_;
    bool sqlite_ = true;
};

TEST_P(MigrationTest, ANewDatabaseIsMadeAtTheLatestVersion) {
    board::OpenStore(url_, 1);
    EXPECT_EQ(Version(), std::to_string(board::kSchemaVersion));
    EXPECT_TRUE(Raw(url_, "SELECT COUNT(*) FROM decisions").at(0) == "0");
}

TEST_P(MigrationTest, TheFirstTableKeepsItsGamesAndGainsTheNewColumns) {
    MakeVersion1();
    {
        auto store = board::OpenStore(url_, 2);
        EXPECT_EQ(Version(), std::to_string(board::kSchemaVersion));
        // Each name's best holds its place; its other game stays kept.
        std::vector<std::string> board;
        for (const BoardGame& g : store->Board(board::kPeople, 0, 10))
            board.push_back(g.name + std::to_string(g.score) + "#" + std::to_string(g.rank));
        EXPECT_EQ(board, (std::vector<std::string>{"old20#1", "other15#2"}));
        EXPECT_EQ(store->ReplayOf(1)->bytes, "A");
        EXPECT_FALSE(store->ReplayOf(2)->withdrawn);
        EXPECT_TRUE(store->Contains(std::string(1, '\x02'))) << "the same file sent again is still known";
        EXPECT_TRUE(store->Pending(10).empty());
        NewGame game;
        game.name = "old";
        game.score = 30;
        game.digest = "new";
        game.replay = "D";
        EXPECT_EQ(store->Insert(game).game.rank, 1);
        EXPECT_EQ(store->Decide({3, "remove", "mod", "why", 5}), board::Decided::kDone);
    }
    // Opened again, at its version, it runs nothing and keeps everything.
    auto store = board::OpenStore(url_, 1);
    EXPECT_EQ(store->Board(board::kPeople, 0, 10).size(), 1u);
    EXPECT_EQ(store->DecisionsOn(3).size(), 1u);
    EXPECT_EQ(Raw(url_, "SELECT category FROM games WHERE id = 1").at(0), "people");
}

TEST_P(MigrationTest, ADatabaseOfANewerBoardIsLeftAlone) {
    board::OpenStore(url_, 1);
    Raw(url_, sqlite_ ? "PRAGMA user_version = 99" : "UPDATE schema_version SET version = 99");
    EXPECT_THROW(board::OpenStore(url_, 1), board::StoreError);
    EXPECT_EQ(Version(), "99");
}

INSTANTIATE_TEST_SUITE_P(Databases, MigrationTest, testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST(OpenStore, RefusesWhatItCannotOpen) {
    EXPECT_THROW(board::OpenStore("mysql://x", 1), board::StoreError);
    EXPECT_THROW(board::OpenStore("sqlite:/nonexistent-folder/board.db", 1), board::StoreError);
    EXPECT_THROW(board::OpenStore("postgresql:///none?host=/nonexistent-socket-folder", 1), board::StoreError);
}

}  // namespace

namespace {

// A backend that is frozen (stopped, not gone: no error ever comes) costs
// a call its timeout, never a hang; the connection is dropped and the next
// call is served by a new one.
TEST(PostgresStore, AFrozenBackendIsATimeoutNotAHang) {
    auto db = board_test::TestDatabase::Create("postgresql");
    if (!db) GTEST_SKIP() << "no test PostgreSQL (run through ctest)";
    auto store = board::OpenStore(db->Url(), 1, std::chrono::milliseconds(300));
    store->Board(board::kPeople, 0, 1);
    const std::vector<int> frozen = db->Backends();
    ASSERT_EQ(frozen.size(), 1u);
    ::kill(frozen[0], SIGSTOP);
    EXPECT_THROW(store->Board(board::kPeople, 0, 10), board::StoreError);
    EXPECT_FALSE(store->Contains("d")) << "a new connection, while the old backend is still frozen";
    EXPECT_NO_THROW(store->CheckWritable());
    ::kill(frozen[0], SIGCONT);
    board::NewGame game;
    game.name = "a";
    game.digest = "d";
    game.replay = "r";
    EXPECT_FALSE(store->Insert(game).duplicate);
    EXPECT_EQ(store->Board(board::kPeople, 0, 10).size(), 1u);
}

}  // namespace
