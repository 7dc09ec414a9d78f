// The kernels every build holds: one pixel at a time, and four with SSE2
// (which the web build runs through its SIMD emulation).
#include <emmintrin.h>

#include "runtime/image/keyed_copy.h"

namespace plat::keyed {
namespace {

void CopyRowSse2(std::uint32_t* d, const std::uint32_t* s, int n, std::uint32_t key) {
    const __m128i rgb = _mm_set1_epi32(int(kRgbBits));
    const __m128i k = _mm_set1_epi32(int(key));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i hole = _mm_cmpeq_epi32(_mm_and_si128(sv, rgb), k);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                         _mm_or_si128(_mm_and_si128(hole, dv), _mm_andnot_si128(hole, sv)));
    }
    CopyPixels(d + i, s + i, n - i, key);
}

}  // namespace

const Kernel kScalar{"scalar", cpu::Isa::kScalar, &CopyPixels};
const Kernel kSse2{"sse2", cpu::Isa::kSse2, &CopyRowSse2};

}  // namespace plat::keyed
