// Waiting for what another thread does (SDL's audio thread) without guessing
// how long it takes: the condition is checked until it holds. A busy machine
// only makes the wait longer; only one stalled for a whole minute gives up.
#pragma once
#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

inline bool Eventually(const std::function<bool()>& holds) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!holds()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace testsupport
