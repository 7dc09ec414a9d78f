// The look-ahead that runs the spawn dice: the same draws as one at a time.
#include <gtest/gtest.h>

#include <vector>

#include "game/random.h"

namespace {

TEST(Random, DrawsUntilZeroMakesTheSameDrawsAsOneAtATime) {
    struct Case {
        std::int32_t n, count;
    };
    // Rare zeros (the spawn die), frequent ones, every count around the
    // eight-draw look-ahead, and a die that always gives 0.
    const Case cases[] = {{90000, 1},    {90000, 7}, {90000, 8}, {90000, 9},
                          {90000, 5000}, {3, 40},    {2, 17},    {1, 12}};
    for (const Case& c : cases)
        for (std::uint32_t start : {0u, 1u, 47721u, 47722u, 123456789u, 0xFFFFFFFFu}) {
            for (std::uint32_t trial = 0; trial < 200; ++trial) {
                game::Random fast, slow;
                fast.seed = slow.seed = start + trial * 2654435761u;
                const auto run = fast.DrawsUntilZero(c.n, c.count);
                std::int32_t made = 0;
                bool zero = false;
                while (made < c.count && !zero) {
                    ++made;
                    zero = slow(c.n) == 0;
                }
                ASSERT_EQ(run.draws, made) << c.n << " " << c.count << " seed " << start;
                ASSERT_EQ(run.zero, zero);
                ASSERT_EQ(fast.seed, slow.seed);
            }
        }
}

TEST(Random, DrawsUntilZeroAsksAScriptEveryDraw) {
    game::Random rng;
    std::vector<std::int32_t> asked;
    std::vector<std::int32_t> answers = {5, 3, 0, 7};
    rng.script = [&](std::int32_t n) {
        asked.push_back(n);
        const std::int32_t a = answers.front();
        answers.erase(answers.begin());
        return a;
    };
    const auto run = rng.DrawsUntilZero(90000, 20);
    EXPECT_EQ(run.draws, 3);
    EXPECT_TRUE(run.zero);
    EXPECT_EQ(asked, (std::vector<std::int32_t>{90000, 90000, 90000}));
    EXPECT_EQ(rng.DrawsUntilZero(90000, 1).zero, false);
}

}  // namespace
