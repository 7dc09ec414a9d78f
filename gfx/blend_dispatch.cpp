#include "gfx/blend_kernels.h"

namespace gfx::blend {

bool Avx2Supported() {
    // Harmless when the runtime has already run it; needed when the first
    // caller is itself a static constructor.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

const Kernels& Best() {
    // SSE2 is part of every x86-64 CPU; only AVX2 needs asking for.
    static const Kernels& best = Avx2Supported() ? kAvx2 : kSse2;
    return best;
}

}  // namespace gfx::blend
