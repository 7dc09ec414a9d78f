// The store's promises, the same on both databases: ranks, ties by date,
// the same replay refused, paging, bytes kept exactly, names kept verbatim
// (bound, never spliced), and everything still there when opened again.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <thread>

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
        return NewGame{std::move(name), score, 100, at, "digest:" + replay, std::move(replay)};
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

    const auto board = store_->Board(0, 100);
    ASSERT_EQ(board.size(), 4u);
    std::vector<std::string> names;
    for (const BoardGame& g : board) names.push_back(g.name + std::to_string(g.rank));
    EXPECT_EQ(names, (std::vector<std::string>{"b1", "d2", "a3", "c4"}));
    EXPECT_EQ(board[1].createdAtMs, 500);
    EXPECT_EQ(board[1].frames, 100u);
}

TEST_P(StoreTest, PagesContinueTheRanks) {
    for (int i = 0; i < 7; ++i) store_->Insert(Game("p" + std::to_string(i), 10 * i, i, "g" + std::to_string(i)));
    const auto second = store_->Board(3, 3);
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[0].rank, 4);
    EXPECT_EQ(second[0].score, 30);
    EXPECT_EQ(store_->Board(6, 3).size(), 1u);
    EXPECT_TRUE(store_->Board(7, 3).empty());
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
    EXPECT_EQ(store_->ReplayOf(id), bytes);
    EXPECT_EQ(store_->ReplayOf(id + 1000), std::nullopt);
    const auto board = store_->Board(0, 10);
    ASSERT_EQ(board.size(), 2u);
    EXPECT_EQ(board[0].name, "ピコタマ");
    EXPECT_EQ(board[1].name, name);
}

TEST_P(StoreTest, ConcurrentInsertsOfOneReplayKeepOne) {
    std::vector<std::thread> threads;
    std::atomic<int> added{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i)
                if (!store_->Insert(Game("t" + std::to_string(t), i, i, "same" + std::to_string(i))).duplicate)
                    ++added;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(added.load(), 10);
    EXPECT_EQ(store_->Board(0, 100).size(), 10u);
}

INSTANTIATE_TEST_SUITE_P(Databases, StoreTest, testing::Values("sqlite", "postgresql"),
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
    store->Board(0, 1);
    const std::vector<int> frozen = db->Backends();
    ASSERT_EQ(frozen.size(), 1u);
    ::kill(frozen[0], SIGSTOP);
    EXPECT_THROW(store->Board(0, 10), board::StoreError);
    EXPECT_FALSE(store->Contains("d")) << "a new connection, while the old backend is still frozen";
    EXPECT_NO_THROW(store->CheckWritable());
    ::kill(frozen[0], SIGCONT);
    EXPECT_FALSE(store->Insert({"a", 1, 1, 1, "d", "r"}).duplicate);
    EXPECT_EQ(store->Board(0, 10).size(), 1u);
}

}  // namespace
