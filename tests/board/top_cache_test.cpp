// The top kept in memory: reads of the board's top reach the database once
// per moment, a game committed here shows in the very next read, and reads
// past the top, or with the cache off, always ask the database.
#include "board/top_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <thread>

namespace board {
namespace {

// A store of `games` ranked games that counts the reads that reach it.
class CountingStore : public Store {
public:
    explicit CountingStore(int games) {
        for (int i = 0; i < games; ++i) Add(1000 - i);
    }
    Inserted Insert(const NewGame& game) override {
        if (Contains(game.digest)) return {true, {}};
        digests_.push_back(game.digest);
        return {false, Add(game.score)};
    }
    std::vector<BoardGame> Board(const std::string& category, std::int64_t offset, int limit) override {
        ++reads;
        if (category != kPeople) return {};
        if (onRead) onRead();
        std::vector<BoardGame> out;
        for (std::int64_t i = offset; i < std::int64_t(games_.size()) && i < offset + limit; ++i) {
            out.push_back(games_[std::size_t(i)]);
            out.back().rank = i + 1;
        }
        return out;
    }
    bool Contains(const std::string& digest) override {
        return std::find(digests_.begin(), digests_.end(), digest) != digests_.end();
    }
    std::optional<ReplayFile> ReplayOf(std::int64_t) override { return std::nullopt; }
    std::vector<PendingGame> Pending(int) override { return {}; }
    Decided Decide(const Decision& d) override { return d.gameId == 1 ? Decided::kDone : Decided::kNoSuchGame; }
    std::vector<Decision> DecisionsOn(std::int64_t) override { return {}; }
    void CheckWritable() override {}

    std::atomic<int> reads = 0;
    std::function<void()> onRead;  // on the reading thread, before it reads

private:
    BoardGame Add(std::int32_t score) {
        BoardGame g;
        g.id = std::int64_t(games_.size()) + 1;
        g.score = score;
        auto at = std::find_if(games_.begin(), games_.end(), [&](const BoardGame& o) { return o.score < score; });
        g.rank = (at - games_.begin()) + 1;
        games_.insert(at, g);
        return g;
    }
    std::vector<BoardGame> games_;
    std::vector<std::string> digests_;
};

NewGame Game(std::string digest) {
    NewGame game;
    game.name = "best";
    game.score = 5000;
    game.frames = 10;
    game.digest = std::move(digest);
    game.replay = "r";
    return game;
}

struct Fixture {
    explicit Fixture(int games, std::chrono::milliseconds maxAge = std::chrono::milliseconds(1000))
        : store(new CountingStore(games)), cache(std::unique_ptr<Store>(store), maxAge, [this] { return now; }) {}
    CountingStore* store;  // owned by the cache
    TopCache::Clock::time_point now{};
    TopCache cache;
};

TEST(TopCache, ReadsOfTheTopReachTheDatabaseOncePerMoment) {
    Fixture f(250);
    const auto first = f.cache.Board(kPeople, 0, 101);
    EXPECT_EQ(f.cache.Board(kPeople, 0, 100).size(), 100u);
    const auto second = f.cache.Board(kPeople, 100, 1);  // the API's "is there a next page"
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].rank, 101);
    EXPECT_EQ(second[0].id, first[100].id);
    EXPECT_EQ(f.store->reads, 1);

    f.now += std::chrono::milliseconds(999);
    f.cache.Board(kPeople, 0, 10);
    EXPECT_EQ(f.store->reads, 1);
    f.now += std::chrono::milliseconds(1);
    f.cache.Board(kPeople, 0, 10);
    EXPECT_EQ(f.store->reads, 2) << "a top as old as the limit is read again";
}

TEST(TopCache, AGameCommittedHereShowsInTheNextRead) {
    Fixture f(150);
    f.cache.Board(kPeople, 0, 101);
    const Inserted in = f.cache.Insert(Game("d1"));
    ASSERT_FALSE(in.duplicate);
    EXPECT_EQ(in.game.rank, 1);
    const auto top = f.cache.Board(kPeople, 0, 1);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].score, 5000);
    EXPECT_EQ(f.store->reads, 2);
    // The same game again writes nothing and keeps what is kept.
    EXPECT_TRUE(f.cache.Insert(Game("d1")).duplicate);
    f.cache.Board(kPeople, 0, 1);
    EXPECT_EQ(f.store->reads, 2);
}

TEST(TopCache, ADecisionTakenHereShowsInTheNextReadAndEachBoardIsKeptApart) {
    Fixture f(150);
    f.cache.Board(kPeople, 0, 101);
    f.cache.Board(kToolAssisted, 0, 101);
    EXPECT_EQ(f.store->reads, 2) << "each board is read once";
    f.cache.Board(kToolAssisted, 0, 10);
    EXPECT_EQ(f.cache.Decide({7, "remove", "m", "why", 0}), Decided::kNoSuchGame);
    f.cache.Board(kPeople, 0, 1);
    EXPECT_EQ(f.store->reads, 2) << "a decision that changed nothing keeps the top";
    EXPECT_EQ(f.cache.Decide({1, "remove", "m", "why", 0}), Decided::kDone);
    f.cache.Board(kPeople, 0, 1);
    f.cache.Board(kToolAssisted, 0, 1);
    EXPECT_EQ(f.store->reads, 4) << "a decision drops every board's top";
}

TEST(TopCache, ReadsBeyondTheTopOrWithTheCacheOffAskTheDatabase) {
    struct Case {
        std::int64_t offset;
        int limit;
        std::chrono::milliseconds maxAge;
        std::size_t rows;
    } const cases[] = {
        {100, 2, std::chrono::milliseconds(1000), 2},  // past the 101 kept
        {200, 100, std::chrono::milliseconds(1000), 50},
        {0, 100, std::chrono::milliseconds(0), 100},  // off
    };
    for (const Case& c : cases) {
        Fixture f(250, c.maxAge);
        EXPECT_EQ(f.cache.Board(kPeople, c.offset, c.limit).size(), c.rows);
        EXPECT_EQ(f.cache.Board(kPeople, c.offset, c.limit).size(), c.rows);
        EXPECT_EQ(f.store->reads, 2) << c.offset << "+" << c.limit;
    }
    Fixture few(3);
    EXPECT_EQ(few.cache.Board(kPeople, 0, 100).size(), 3u);
    EXPECT_TRUE(few.cache.Board(kPeople, 5, 10).empty());
    EXPECT_EQ(few.store->reads, 1);
}

// A query of the top that hangs (a database frozen) holds no lock that a
// commit or another reader needs: readers answer from the top it replaces,
// and a commit goes through; the top that query brings is then not kept,
// as it may lack the game committed meanwhile.
TEST(TopCache, AQueryUnderWayHoldsUpNoCommitAndNoReaderOfTheLastTop) {
    Fixture f(150);
    f.cache.Board(kPeople, 0, 101);
    f.now += std::chrono::milliseconds(1000);
    std::promise<void> entered, release;
    std::shared_future<void> open = release.get_future().share();
    std::atomic<bool> first{true};
    f.store->onRead = [&] {
        if (!first.exchange(false)) return;
        entered.set_value();
        open.wait();
    };
    auto refresher = std::async(std::launch::async, [&] { return f.cache.Board(kPeople, 0, 1); });
    entered.get_future().wait();
    EXPECT_EQ(f.cache.Board(kPeople, 0, 1)[0].score, 1000) << "the last top, while the new one is read";
    EXPECT_FALSE(f.cache.Insert(Game("d1")).duplicate);
    release.set_value();
    refresher.get();
    EXPECT_EQ(f.store->reads, 2);
    EXPECT_EQ(f.cache.Board(kPeople, 0, 1)[0].score, 5000) << "the commit shows in the next read";
    EXPECT_EQ(f.store->reads, 3);
}

}  // namespace
}  // namespace board
