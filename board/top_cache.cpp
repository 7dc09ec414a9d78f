#include "board/top_cache.h"

#include <algorithm>

namespace board {

TopCache::TopCache(std::unique_ptr<Store> store, std::chrono::milliseconds maxAge,
                   std::function<Clock::time_point()> now)
    : store_(std::move(store)), maxAge_(maxAge), now_(std::move(now)) {}

void TopCache::Drop() {
    const std::lock_guard lock(mutex_);
    for (auto& [category, entry] : entries_) entry.kept.reset();
    ++commits_;
}

Inserted TopCache::Insert(const NewGame& game) {
    Inserted inserted = store_->Insert(game);
    if (!inserted.duplicate) Drop();
    return inserted;
}

Decided TopCache::Decide(const Decision& decision) {
    const Decided decided = store_->Decide(decision);
    if (decided == Decided::kDone) Drop();
    return decided;
}

TopCache::Kept TopCache::Fresh(const std::string& category) {
    std::unique_lock lock(mutex_);
    Entry& entry = entries_[category];
    for (;;) {
        if (entry.kept && now_() - entry.takenAt < maxAge_) return ++hits_, *entry.kept;
        if (!entry.refreshing) break;
        // Another reader is asking; until it has, the top it replaces is
        // good enough (no commit of ours came since, or it would be gone).
        if (entry.kept) return ++hits_, *entry.kept;
        refreshed_.wait(lock);
    }
    entry.refreshing = true;
    ++misses_;
    const std::uint64_t commits = commits_;
    lock.unlock();
    Kept kept;
    try {
        kept.top = store_->Board(category, 0, kKept);
        if (category == kPeople) kept.pending = store_->Pending(kKept);
    } catch (...) {
        lock.lock();
        entry.refreshing = false;
        refreshed_.notify_all();
        throw;
    }
    lock.lock();
    entry.refreshing = false;
    // A game committed while the query ran may be missing from its answer:
    // that answer is this reader's (it asked before the commit was
    // answered), but it is not kept for the next.
    if (commits == commits_) {
        entry.kept = kept;
        entry.takenAt = now_();
    }
    refreshed_.notify_all();
    return kept;
}

std::vector<BoardGame> TopCache::Board(const std::string& category, std::int64_t offset, int limit) {
    if (offset < 0 || limit <= 0 || offset + limit > kKept || maxAge_.count() <= 0)
        return store_->Board(category, offset, limit);
    const std::vector<BoardGame> top = Fresh(category).top;
    const auto from = std::min<std::int64_t>(offset, std::int64_t(top.size()));
    const auto to = std::min<std::int64_t>(offset + limit, std::int64_t(top.size()));
    return std::vector<BoardGame>(top.begin() + from, top.begin() + to);
}

std::vector<PendingGame> TopCache::Pending(int limit) {
    if (limit <= 0 || limit > kKept || maxAge_.count() <= 0) return store_->Pending(limit);
    std::vector<PendingGame> pending = Fresh(kPeople).pending;
    if (std::int64_t(pending.size()) > limit) pending.resize(std::size_t(limit));
    return pending;
}

}  // namespace board
