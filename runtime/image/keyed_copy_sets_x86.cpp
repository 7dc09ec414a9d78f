// An x86-64 build holds every kernel; the processor says which run.
#include "runtime/image/keyed_copy.h"

std::span<const plat::keyed::Kernel* const> plat::keyed::Built() {
    static constexpr const Kernel* kKernels[] = {&kScalar, &kSse2, &kAvx2, &kAvx512};
    return kKernels;
}
