// wasm has no 256-bit vectors: the SSE2 set, compiled to its 128-bit SIMD, is the widest.
#include "gfx/blend_kernels.h"

std::span<const gfx::blend::Kernels* const> gfx::blend::Built() {
    static constexpr const Kernels* kSets[] = {&kScalar, &kSse2};
    return kSets;
}
