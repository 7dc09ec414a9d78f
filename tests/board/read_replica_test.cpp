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
    const auto game = [](std::string name, std::int32_t score, std::int64_t at, std::string digest,
                         std::string file) {
        board::NewGame g;
        g.name = std::move(name);
        g.score = score;
        g.frames = 600;
        g.createdAtMs = at;
        g.digest = std::move(digest);
        g.replay = std::move(file);
        return g;
    };
    const auto file = [&store](std::int64_t id) {
        const auto f = store.ReplayOf(id);
        return f ? f->bytes : std::string();
    };

    const board::Inserted first = store.Insert(game("a", 100, 1, "digest-1", "file-1"));
    ASSERT_FALSE(first.duplicate);
    EXPECT_EQ(primary->Board(board::kPeople, 0, 10).size(), 1u);
    EXPECT_TRUE(store.Board(board::kPeople, 0, 10).empty()) << "the board's page is the replica's";
    EXPECT_TRUE(store.Contains("digest-1")) << "a game sent twice is known at once";
    EXPECT_TRUE(store.Insert(game("a", 100, 2, "digest-1", "file-1")).duplicate);
    EXPECT_EQ(file(first.game.id), "file-1") << "a link to a game just kept works before the replica has it";

    replica->Insert(game("b", 50, 3, "digest-2", "file-2"));  // what the replica has replayed
    ASSERT_EQ(store.Board(board::kPeople, 0, 10).size(), 1u);
    EXPECT_EQ(store.Board(board::kPeople, 0, 10)[0].name, "b");
    EXPECT_EQ(file(store.Board(board::kPeople, 0, 10)[0].id), "file-2");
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
