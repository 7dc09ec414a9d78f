// Which instruction sets this machine runs, for the code that keeps one
// kernel per set (the blends, the colour-keyed copy): every set gives the
// same bytes, the widest one that runs is used. The answer comes from the
// processor on x86-64 (cpu_features_x86.cpp) and is fixed when building for
// wasm (cpu_features_wasm.cpp); CMake links one of them.
#pragma once
#include <span>

namespace plat::cpu {

// Narrowest first; a wider set runs only where every narrower one does.
enum class Isa { kScalar, kSse2, kAvx2, kAvx512 };

// Whether this machine runs code built for `isa`; asked of the processor once.
// kAvx512 means AVX-512F and AVX-512BW.
bool Runs(Isa isa);

// Of a library's kernel sets (each with an `isa` member), narrowest first,
// the widest one this machine runs. A build that holds a set always holds
// the scalar one.
template <class Set>
const Set& Widest(std::span<const Set* const> sets) {
    const Set* widest = sets.front();
    for (const Set* set : sets)
        if (Runs(set->isa)) widest = set;
    return *widest;
}

}  // namespace plat::cpu
