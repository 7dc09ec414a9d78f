#include <gtest/gtest.h>

#include <random>

#include "runtime/exception.h"
#include "runtime/image/bitmap.h"
#include "tests/support/bmp_writer.h"

namespace {

// Random damage to valid files of every kind: each must either load or fail
// with the one invalid-bitmap error, never crash, hang or read out of bounds.
TEST(BmpFuzz, DamagedFilesLoadOrFailCleanly) {
    const auto samples = bmptest::AllSamples();
    std::mt19937 rng(20261213);
    int loaded = 0, rejected = 0;
    for (int round = 0; round < 3000; ++round) {
        bmptest::Bytes file = samples[round % samples.size()].file;
        const int damage = 1 + int(rng() % 4);
        for (int i = 0; i < damage; ++i) {
            const std::size_t at = rng() % file.size();
            switch (rng() % 4) {
                case 0: file[at] = std::uint8_t(rng()); break;
                case 1: file[at] ^= std::uint8_t(1u << (rng() % 8)); break;
                case 2: file[at] = std::uint8_t(rng() % 2 ? 0xFF : 0x00); break;
                case 3: file.resize(std::max<std::size_t>(at, 1)); break;
            }
        }
        plat::TBitmap bmp;
        try {
            bmp.LoadFromMemory(file);
            ASSERT_GT(bmp.Width(), 0);
            ASSERT_GT(bmp.Height(), 0);
            ++loaded;
        } catch (const plat::Exception& e) {
            ASSERT_STREQ(e.what(), "ビットマップイメージが不正です");
            ++rejected;
        }
    }
    // Both outcomes must have been reached, or the damage is too mild or too harsh to test anything.
    EXPECT_GT(loaded, 100);
    EXPECT_GT(rejected, 100);
}

}  // namespace
