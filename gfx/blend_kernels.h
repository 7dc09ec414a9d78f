// Row loops behind TABitmap's blends, one set per instruction set. All sets
// give the same bytes; the widest one the machine runs is picked once
// (platform/cpu). The wide x86 sets live in files of their own
// (blend_avx2.cpp, blend_avx512.cpp) that only an x86 build compiles; which
// sets a build holds is listed in blend_sets_x86.cpp or blend_sets_wasm.cpp.
#pragma once
#include <cstdint>
#include <span>

#include "platform/cpu/cpu_features.h"

namespace gfx::blend {

// Each of `count` pixels of `row` becomes (d * (256 - alpha) + p * alpha) >> 8
// per byte, p the byte of `paint` (all four bytes). alpha is 0..256.
using FillRowFn = void (*)(std::uint32_t* row, int count, std::uint32_t paint, unsigned alpha);

// Each of `count` pixels of `dst` becomes (s * alpha + d * (256 - alpha)) >> 8
// per byte, s the pixel of `src` in the same column, except where s's low
// three bytes equal `key`'s. alpha is 0..256.
using DrawRowFn = void (*)(std::uint32_t* dst, const std::uint32_t* src, int count,
                           std::uint32_t key, unsigned alpha);

struct Kernels {
    const char* name;
    plat::cpu::Isa isa;
    FillRowFn fill;
    DrawRowFn draw;
};

extern const Kernels kScalar;
extern const Kernels kSse2;
extern const Kernels kAvx2;    // x86 only
extern const Kernels kAvx512;  // x86 only, AVX-512BW

// Every set this build holds, narrowest first, and whether this machine runs it.
std::span<const Kernels* const> Built();
inline bool Runs(const Kernels& set) { return plat::cpu::Runs(set.isa); }
// The widest set this machine runs, chosen on the first call.
inline const Kernels& Best() {
    static const Kernels& best = plat::cpu::Widest(Built());
    return best;
}

// One pixel at a time, used by the scalar set and for the tails of the wide
// ones. Two channels share a 32-bit word: each product stays below 65536, so
// the 16-bit halves never carry into each other.
inline std::uint32_t MixPixel(std::uint32_t a, std::uint32_t b, std::uint32_t wa,
                              std::uint32_t wb) {
    constexpr std::uint32_t kEven = 0x00FF00FF;
    const std::uint32_t even = ((a & kEven) * wa + (b & kEven) * wb) >> 8;
    const std::uint32_t odd = ((a >> 8) & kEven) * wa + ((b >> 8) & kEven) * wb;
    return (even & kEven) | (odd & ~kEven);
}

inline void FillPixels(std::uint32_t* row, int count, std::uint32_t paint, unsigned alpha) {
    for (int i = 0; i < count; ++i) row[i] = MixPixel(row[i], paint, 256 - alpha, alpha);
}

inline bool IsKey(std::uint32_t pixel, std::uint32_t key) {
    return ((pixel ^ key) & 0x00FFFFFF) == 0;
}

inline void DrawPixels(std::uint32_t* dst, const std::uint32_t* src, int count, std::uint32_t key,
                       unsigned alpha) {
    for (int i = 0; i < count; ++i)
        if (!IsKey(src[i], key)) dst[i] = MixPixel(src[i], dst[i], alpha, 256 - alpha);
}

}  // namespace gfx::blend
