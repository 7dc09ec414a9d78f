// wasm has no 256-bit vectors: the SSE2 kernel, compiled to its 128-bit SIMD, is the widest.
#include "runtime/image/keyed_copy.h"

std::span<const plat::keyed::Kernel* const> plat::keyed::Built() {
    static constexpr const Kernel* kKernels[] = {&kScalar, &kSse2};
    return kKernels;
}
