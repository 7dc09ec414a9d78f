#include "board/verifier_pool.h"

#include <algorithm>
#include <memory>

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

bool VerifierPool::TrySubmit(replay::Replay game, Done done) {
    {
        std::lock_guard lock(mutex_);
        // An idle verifier takes a game at once; beyond those, games wait in
        // the queue up to its length.
        if (draining_ || queue_.size() >= idle_ + queueLength_) return false;
        queue_.push_back(Job{std::move(game), std::move(done)});
    }
    wake_.notify_one();
    return true;
}

std::optional<std::future<replay::Verdict>> VerifierPool::TrySubmit(replay::Replay game) {
    auto verdict = std::make_shared<std::promise<replay::Verdict>>();
    auto future = verdict->get_future();
    const bool taken =
        TrySubmit(std::move(game), [verdict](std::optional<replay::Verdict> v, std::exception_ptr failure) {
            if (v)
                verdict->set_value(std::move(*v));
            else
                verdict->set_exception(std::move(failure));
        });
    if (!taken) return std::nullopt;
    return future;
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
        std::optional<replay::Verdict> verdict;
        std::exception_ptr failure;
        try {
            verdict = check_(job.game);
        } catch (...) {
            failure = std::current_exception();
        }
        job.done(std::move(verdict), failure);
        job = {};
        lock.lock();
        ++idle_;
    }
}

std::size_t VerifierPool::Queued() {
    std::lock_guard lock(mutex_);
    return queue_.size();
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
