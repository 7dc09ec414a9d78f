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
    }
    return inserted;
}

std::vector<BoardGame> TopCache::Board(std::int64_t offset, int limit) {
    if (offset < 0 || limit <= 0 || offset + limit > kKept || maxAge_.count() <= 0)
        return store_->Board(offset, limit);
    std::unique_lock lock(mutex_);
    if (!top_ || now_() - takenAt_ >= maxAge_) {
        // Read under the lock: a commit drops the top only after this answer
        // is kept, so a game committed during the query is never hidden.
        top_ = store_->Board(0, kKept);
        takenAt_ = now_();
    }
    const auto from = std::min<std::int64_t>(offset, std::int64_t(top_->size()));
    const auto to = std::min<std::int64_t>(offset + limit, std::int64_t(top_->size()));
    return std::vector<BoardGame>(top_->begin() + from, top_->begin() + to);
}

}  // namespace board
