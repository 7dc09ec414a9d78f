// A few threads for the work an event loop must not wait on (the database,
// a file of the site): a fixed number, and a queue of bounded length, so a
// flood of requests costs their senders a 503 rather than the board its
// memory.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace board {

class WorkQueue {
public:
    WorkQueue(std::size_t threads, std::size_t queueLength);
    ~WorkQueue();  // runs what is queued, then ends the threads
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // False when the queue is full (or closing): the work is not run.
    bool TryPost(std::function<void()> work);

private:
    void Work();

    std::size_t queueLength_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace board
