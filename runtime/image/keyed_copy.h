// Row loops behind the canvas's colour-keyed Draw, one per instruction set.
// All give the same bytes; the widest one the machine runs is picked once
// (platform/cpu). The wide x86 ones live in a file of their own
// (keyed_copy_avx.cpp) that only an x86 build compiles; which kernels a build
// holds is listed in keyed_copy_sets_x86.cpp or keyed_copy_sets_wasm.cpp.
#pragma once
#include <cstdint>
#include <span>

#include "platform/cpu/cpu_features.h"

namespace plat::keyed {

// Copies each of `count` pixels of `src` to the same column of `dst`, all
// four bytes, except those whose low three bytes equal `key` (whose fourth
// byte is 0). Rows may overlap when `dst` lies at or before `src`.
using CopyRowFn = void (*)(std::uint32_t* dst, const std::uint32_t* src, int count, std::uint32_t key);

struct Kernel {
    const char* name;
    plat::cpu::Isa isa;
    CopyRowFn copy;
};

extern const Kernel kScalar;
extern const Kernel kSse2;
extern const Kernel kAvx2;    // x86 only
extern const Kernel kAvx512;  // x86 only

// Every kernel this build holds, narrowest first, and whether this machine runs it.
std::span<const Kernel* const> Built();
inline bool Runs(const Kernel& kernel) { return cpu::Runs(kernel.isa); }
// The widest kernel this machine runs, chosen on the first call.
inline const Kernel& Best() {
    static const Kernel& best = cpu::Widest(Built());
    return best;
}

constexpr std::uint32_t kRgbBits = 0x00FFFFFF;

inline void CopyPixels(std::uint32_t* dst, const std::uint32_t* src, int count, std::uint32_t key) {
    for (int i = 0; i < count; ++i)
        if ((src[i] & kRgbBits) != key) dst[i] = src[i];
}

}  // namespace plat::keyed
