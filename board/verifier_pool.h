// The threads that play submitted games: a fixed number of them and a queue
// of bounded length, so a flood of games costs waiting clients an answer
// (503) rather than the server its memory or its cores.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "replay/replay_check.h"

namespace board {

class VerifierPool {
public:
    using Checker = std::function<replay::Verdict(const replay::Replay&)>;

    // `threads` verifiers (at least one); at most `queueLength` games wait
    // for one of them.
    VerifierPool(std::size_t threads, std::size_t queueLength, Checker check);
    ~VerifierPool();  // Drain()s
    VerifierPool(const VerifierPool&) = delete;
    VerifierPool& operator=(const VerifierPool&) = delete;

    // What a verifier calls with its verdict, on its own thread; with no
    // verdict and what the check threw when it failed.
    using Done = std::function<void(std::optional<replay::Verdict>, std::exception_ptr failure)>;

    // False, and `done` never called, when every verifier is busy and the
    // queue is full, or the pool is draining: the caller answers at once.
    bool TrySubmit(replay::Replay game, Done done);
    // The verdict to come, or nothing when refused as above.
    std::optional<std::future<replay::Verdict>> TrySubmit(replay::Replay game);
    // Games waiting for a verifier to take them.
    std::size_t Queued();
    // Takes no more games, plays every queued one and ends the threads.
    void Drain();

private:
    struct Job {
        replay::Replay game;
        Done done;
    };
    void Work();

    Checker check_;
    std::size_t queueLength_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    std::size_t idle_ = 0;  // verifiers not playing a game
    bool draining_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace board
