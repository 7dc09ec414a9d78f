#include "board/work_queue.h"

#include <algorithm>

namespace board {

WorkQueue::WorkQueue(std::size_t threads, std::size_t queueLength) : queueLength_(queueLength) {
    threads = std::max<std::size_t>(threads, 1);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

WorkQueue::~WorkQueue() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

bool WorkQueue::TryPost(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        if (closing_ || queue_.size() >= queueLength_) return false;
        queue_.push_back(std::move(work));
    }
    wake_.notify_one();
    return true;
}

void WorkQueue::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) return;
        std::function<void()> work = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        work();
        work = nullptr;  // what it held goes before the next is taken
        lock.lock();
    }
}

}  // namespace board
