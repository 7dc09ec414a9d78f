// The board's top games, kept for a moment in front of a store. Reads are
// nearly all of a board's traffic and nearly all ask for its top (the page,
// the API's first page); answering them from memory keeps them off the
// database. A game committed through this store drops what is kept at once,
// so a player sees their own game in the answer that follows; a game that
// another process committed to the same database shows within `maxAge`.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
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

    TopCache(std::unique_ptr<Store> store, std::chrono::milliseconds maxAge,
             std::function<Clock::time_point()> now = [] { return Clock::now(); });

    Inserted Insert(const NewGame& game) override;
    std::vector<BoardGame> Board(std::int64_t offset, int limit) override;
    bool Contains(const std::string& digest) override { return store_->Contains(digest); }
    std::optional<std::string> ReplayOf(std::int64_t id) override { return store_->ReplayOf(id); }
    void CheckWritable() override { store_->CheckWritable(); }
    // Reads of the top answered from memory, and those that asked the store.
    std::uint64_t Hits() const { return hits_; }
    std::uint64_t Misses() const { return misses_; }

private:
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
    std::optional<std::vector<BoardGame>> top_;
    Clock::time_point takenAt_;
    bool refreshing_ = false;
    std::uint64_t commits_ = 0;
    std::atomic<std::uint64_t> hits_{0}, misses_{0};  // a top read across a commit is not kept
};

}  // namespace board
