// The instruction-set answer every kernel choice rests on.
#include <gtest/gtest.h>

#include <vector>

#include "platform/cpu/cpu_features.h"

namespace {

using plat::cpu::Isa;

constexpr Isa kAll[] = {Isa::kScalar, Isa::kSse2, Isa::kAvx2, Isa::kAvx512};

TEST(CpuFeatures, TheNarrowSetsAlwaysRunAndAWiderOneOnlyWhereTheNarrowerDo) {
    EXPECT_TRUE(plat::cpu::Runs(Isa::kScalar));
    EXPECT_TRUE(plat::cpu::Runs(Isa::kSse2));
    for (int i = 1; i < int(std::size(kAll)); ++i) {
        if (plat::cpu::Runs(kAll[i])) {
            EXPECT_TRUE(plat::cpu::Runs(kAll[i - 1])) << i;
        }
    }
}

struct FakeSet {
    Isa isa;
};

TEST(CpuFeatures, WidestIsTheWidestSetThatRunsAmongThoseBuilt) {
    const FakeSet scalar{Isa::kScalar}, sse2{Isa::kSse2}, avx2{Isa::kAvx2}, avx512{Isa::kAvx512};
    const std::vector<const FakeSet*> all{&scalar, &sse2, &avx2, &avx512};
    // The one chosen runs, and every wider one does not.
    const FakeSet& chosen = plat::cpu::Widest<FakeSet>(all);
    EXPECT_TRUE(plat::cpu::Runs(chosen.isa));
    for (const FakeSet* set : all) {
        if (set->isa > chosen.isa) {
            EXPECT_FALSE(plat::cpu::Runs(set->isa)) << int(set->isa);
        }
    }

    // A build that holds fewer sets gets the widest of those.
    const std::vector<const FakeSet*> narrow{&scalar, &sse2};
    EXPECT_EQ(&plat::cpu::Widest<FakeSet>(narrow), &sse2);
    const std::vector<const FakeSet*> scalarOnly{&scalar};
    EXPECT_EQ(&plat::cpu::Widest<FakeSet>(scalarOnly), &scalar);
}

}  // namespace
