// Each board's top games, and the games waiting for review, kept for a
// moment in front of a store. Reads are
// nearly all of a board's traffic and nearly all ask for its top (the page,
// the API's first page); answering them from memory keeps them off the
// database. A game committed through this store drops what is kept at once,
// (as does a moderator's decision), so a player sees their own game in the
// answer that follows; a game that another process committed to the same
// database (or a decision taken with `pikotama-board review`) shows within
// `maxAge`.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "board/store.h"

namespace board {

class TopCache : public Store {
public:
    using Clock = std::chrono::steady_clock;
    // How many of the best games are kept: the page's 100, and one more that
    // tells the API whether a next page exists.
    static constexpr int kKept = 101;

    TopCache(
        std::unique_ptr<Store> store, std::chrono::milliseconds maxAge,
        std::function<Clock::time_point()> now = [] { return Clock::now(); });

    Inserted Insert(const NewGame& game) override;
    std::vector<BoardGame> Board(const std::string& category, std::int64_t offset, int limit) override;
    std::vector<PendingGame> Pending(int limit) override;
    Decided Decide(const Decision& decision) override;
    bool Contains(const std::string& fileDigest) override { return store_->Contains(fileDigest); }
    std::optional<ReplayFile> ReplayOf(std::int64_t id) override { return store_->ReplayOf(id); }
    std::vector<Decision> DecisionsOn(std::int64_t gameId) override { return store_->DecisionsOn(gameId); }
    void CheckWritable() override { store_->CheckWritable(); }
    // Reads of the top answered from memory, and those that asked the store.
    std::uint64_t Hits() const { return hits_; }
    std::uint64_t Misses() const { return misses_; }

private:
    struct Kept {
        std::vector<BoardGame> top;
        std::vector<PendingGame> pending;  // the people's board's only
    };
    struct Entry {
        std::optional<Kept> kept;
        Clock::time_point takenAt;
        bool refreshing = false;
    };
    // What is kept of `category`'s board, fresh (asked for when it is not).
    Kept Fresh(const std::string& category);
    void Drop();

    std::unique_ptr<Store> store_;
    std::chrono::milliseconds maxAge_;
    std::function<Clock::time_point()> now_;
    // One reader refreshes while the others answer from the top it replaces
    // (or, when a commit dropped it, wait for the new one), so an expired
    // top costs the database one query, not one per request. The lock is
    // never held across a query: a database that hangs holds up the
    // readers of the top only as long as its own timeout.
    std::mutex mutex_;
    std::condition_variable refreshed_;
    std::map<std::string, Entry> entries_;  // by category
    std::uint64_t commits_ = 0;             // a top read across a commit is not kept
    std::atomic<std::uint64_t> hits_{0}, misses_{0};
};

}  // namespace board
