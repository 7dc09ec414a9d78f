// An x86-64 build holds every set; the processor says which run.
#include "gfx/blend_kernels.h"

std::span<const gfx::blend::Kernels* const> gfx::blend::Built() {
    static constexpr const Kernels* kSets[] = {&kScalar, &kSse2, &kAvx2, &kAvx512};
    return kSets;
}
