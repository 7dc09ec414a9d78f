// How often one address may send games: a token bucket per address, kept in
// memory only (an address is never written anywhere). The caller passes the
// time, so the limiter reads no clock of its own.
#pragma once
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace board {

class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    // `perMinute` tokens come back each minute, up to `burst` held at once.
    // At most `maxAddresses` are tracked; past that, the ones whose bucket
    // has refilled are forgotten (they would start full anyway), and when
    // none has, the oldest-seen half.
    RateLimiter(double perMinute, double burst, std::size_t maxAddresses = 100'000);

    // Takes `cost` tokens for `address` at `now`: false, taking none, when
    // it has fewer left.
    bool Take(const std::string& address, Clock::time_point now, double cost = 1.0);
    std::size_t Tracked() const;

private:
    struct Bucket {
        double tokens;
        Clock::time_point seen;
    };
    double Refilled(const Bucket& bucket, Clock::time_point now) const;
    void Forget(Clock::time_point now);

    double perSecond_, burst_;
    std::size_t maxAddresses_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace board
