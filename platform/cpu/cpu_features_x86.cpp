#include "platform/cpu/cpu_features.h"

namespace plat::cpu {

bool Runs(Isa isa) {
    static const bool avx2 = [] {
        // Harmless when the runtime has already run it; needed when the first
        // caller is itself a static constructor.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    static const bool avx512 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    }();
    switch (isa) {
        case Isa::kAvx512: return avx512;
        case Isa::kAvx2: return avx2;
        case Isa::kSse2:  // part of every x86-64 processor
        case Isa::kScalar: return true;
    }
    return false;
}

}  // namespace plat::cpu
