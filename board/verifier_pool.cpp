#include "board/verifier_pool.h"

#include <algorithm>

namespace board {

VerifierPool::VerifierPool(std::size_t threads, std::size_t queueLength, Checker check)
    : check_(std::move(check)), queueLength_(queueLength) {
    threads = std::max<std::size_t>(threads, 1);
    // Counted idle from the start: a game sent before a thread first waits
    // still has its verifier.
    idle_ = threads;
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

VerifierPool::~VerifierPool() { Drain(); }

std::optional<std::future<replay::Verdict>> VerifierPool::TrySubmit(replay::Replay game) {
    std::future<replay::Verdict> verdict;
    {
        std::lock_guard lock(mutex_);
        // An idle verifier takes a game at once; beyond those, games wait in
        // the queue up to its length.
        if (draining_ || queue_.size() >= idle_ + queueLength_) return std::nullopt;
        Job& job = queue_.emplace_back(Job{std::move(game), {}});
        verdict = job.verdict.get_future();
    }
    wake_.notify_one();
    return verdict;
}

void VerifierPool::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return draining_ || !queue_.empty(); });
        if (queue_.empty()) return;  // draining and nothing left
        Job job = std::move(queue_.front());
        queue_.pop_front();
        --idle_;
        lock.unlock();
        try {
            job.verdict.set_value(check_(job.game));
        } catch (...) {
            job.verdict.set_exception(std::current_exception());
        }
        lock.lock();
        ++idle_;
    }
}

void VerifierPool::Drain() {
    {
        std::lock_guard lock(mutex_);
        if (draining_ && threads_.empty()) return;
        draining_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

}  // namespace board
