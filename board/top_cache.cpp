#include "board/top_cache.h"

#include <algorithm>

namespace board {

TopCache::TopCache(std::unique_ptr<Store> store, std::chrono::milliseconds maxAge,
                   std::function<Clock::time_point()> now)
    : store_(std::move(store)), maxAge_(maxAge), now_(std::move(now)) {}

Inserted TopCache::Insert(const NewGame& game) {
    Inserted inserted = store_->Insert(game);
    if (!inserted.duplicate) {
        const std::lock_guard lock(mutex_);
        top_.reset();
        ++commits_;
    }
    return inserted;
}

std::vector<BoardGame> TopCache::Board(std::int64_t offset, int limit) {
    if (offset < 0 || limit <= 0 || offset + limit > kKept || maxAge_.count() <= 0)
        return store_->Board(offset, limit);
    const auto slice = [offset, limit](const std::vector<BoardGame>& top) {
        const auto from = std::min<std::int64_t>(offset, std::int64_t(top.size()));
        const auto to = std::min<std::int64_t>(offset + limit, std::int64_t(top.size()));
        return std::vector<BoardGame>(top.begin() + from, top.begin() + to);
    };
    std::unique_lock lock(mutex_);
    for (;;) {
        if (top_ && now_() - takenAt_ < maxAge_) return ++hits_, slice(*top_);
        if (!refreshing_) break;
        // Another reader is asking; until it has, the top it replaces is
        // good enough (no commit of ours came since, or it would be gone).
        if (top_) return ++hits_, slice(*top_);
        refreshed_.wait(lock);
    }
    refreshing_ = true;
    ++misses_;
    const std::uint64_t commits = commits_;
    lock.unlock();
    std::vector<BoardGame> top;
    try {
        top = store_->Board(0, kKept);
    } catch (...) {
        lock.lock();
        refreshing_ = false;
        refreshed_.notify_all();
        throw;
    }
    lock.lock();
    refreshing_ = false;
    // A game committed while the query ran may be missing from its answer:
    // that answer is this reader's (it asked before the commit was
    // answered), but it is not kept for the next.
    if (commits == commits_) {
        top_ = top;
        takenAt_ = now_();
    }
    refreshed_.notify_all();
    return slice(top);
}

}  // namespace board
