// A board read from a replica: which calls go to which database. Two SQLite
// files stand for the primary and a replica that has not caught up.
#include "board/read_replica.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/process.h"

namespace {

TEST(ReplicaReads, PagesFromTheReplicaWhatMustSeeEveryCommitFromThePrimary) {
    const auto dir = test_support::ScratchFolder("board-replica");
    board::Store* primary = nullptr;
    board::Store* replica = nullptr;
    auto primaryStore = board::OpenStore("sqlite:" + (dir / "primary.db").string(), 1);
    auto replicaStore = board::OpenStore("sqlite:" + (dir / "replica.db").string(), 1);
    primary = primaryStore.get();
    replica = replicaStore.get();
    board::ReplicaReads store(std::move(primaryStore), std::move(replicaStore));

    const board::Inserted first = store.Insert({"a", 100, 600, 1, "digest-1", "file-1"});
    ASSERT_FALSE(first.duplicate);
    EXPECT_EQ(primary->Board(0, 10).size(), 1u);
    EXPECT_TRUE(store.Board(0, 10).empty()) << "the board's page is the replica's";
    EXPECT_TRUE(store.Contains("digest-1")) << "a game sent twice is known at once";
    EXPECT_TRUE(store.Insert({"a", 100, 600, 2, "digest-1", "file-1"}).duplicate);
    EXPECT_EQ(store.ReplayOf(first.game.id), "file-1")
        << "a link to a game just kept works before the replica has it";

    replica->Insert({"b", 50, 600, 3, "digest-2", "file-2"});  // what the replica has replayed
    ASSERT_EQ(store.Board(0, 10).size(), 1u);
    EXPECT_EQ(store.Board(0, 10)[0].name, "b");
    EXPECT_EQ(store.ReplayOf(store.Board(0, 10)[0].id), "file-2");
    EXPECT_NO_THROW(store.CheckWritable());
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// A primary is no replica and a server not there is no answer: neither has
// a lag, and each is asked again, on a connection made anew, each time.
TEST(ReplicaLag, NoFigureWhereThereIsNoReplica) {
    board::ReplicaLag nowhere("postgresql:///postgres?host=/nonexistent&user=postgres");
    EXPECT_EQ(nowhere.Seconds(), std::nullopt);
    EXPECT_EQ(nowhere.Seconds(), std::nullopt);
    const char* host = std::getenv("PIKOTAMA_TEST_POSTGRES_HOST");
    if (!host || !*host) GTEST_SKIP() << "no test PostgreSQL (run through ctest)";
    board::ReplicaLag primary(std::string("postgresql:///postgres?user=postgres&host=") + host);
    EXPECT_EQ(primary.Seconds(), std::nullopt);
    EXPECT_EQ(primary.Seconds(), std::nullopt);
}

}  // namespace
