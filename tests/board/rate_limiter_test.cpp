// The token bucket per address, on a clock the test moves.
#include <gtest/gtest.h>

#include "board/rate_limiter.h"

namespace {

using board::RateLimiter;
using namespace std::chrono_literals;

TEST(RateLimiter, ABurstThenOneATickPerAddress) {
    RateLimiter limiter(60, 3);  // one a second, three at once
    const RateLimiter::Clock::time_point t0{};
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.Take("10.0.0.1", t0));
    EXPECT_FALSE(limiter.Take("10.0.0.1", t0));
    EXPECT_TRUE(limiter.Take("10.0.0.2", t0)) << "another address has its own bucket";
    EXPECT_FALSE(limiter.Take("10.0.0.1", t0 + 900ms));
    EXPECT_TRUE(limiter.Take("10.0.0.1", t0 + 1s));
    EXPECT_FALSE(limiter.Take("10.0.0.1", t0 + 1s));
    // A long rest refills no more than the burst.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.Take("10.0.0.1", t0 + 1h));
    EXPECT_FALSE(limiter.Take("10.0.0.1", t0 + 1h));
    // A clock that steps back gives nothing.
    EXPECT_FALSE(limiter.Take("10.0.0.1", t0));
}

TEST(RateLimiter, TracksABoundedNumberOfAddresses) {
    RateLimiter limiter(60, 2, 100);
    const RateLimiter::Clock::time_point t0{};
    for (int i = 0; i < 1000; ++i) limiter.Take("a" + std::to_string(i), t0 + std::chrono::milliseconds(i));
    EXPECT_LE(limiter.Tracked(), 100u);
    // The newest still have their bucket emptied by one.
    EXPECT_TRUE(limiter.Take("a999", t0 + 999ms));
    EXPECT_FALSE(limiter.Take("a999", t0 + 999ms));
}

}  // namespace
