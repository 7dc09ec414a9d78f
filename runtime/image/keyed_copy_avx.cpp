// Eight and sixteen pixels a step. Each function is compiled for its own
// instruction set and entered only after the run-time check; the upper
// register halves are cleared before returning to SSE code.
#include <immintrin.h>

#include "runtime/image/keyed_copy.h"

namespace plat::keyed {
namespace {

__attribute__((target("avx2"))) void CopyRowAvx2(std::uint32_t* d, const std::uint32_t* s, int n,
                                                 std::uint32_t key) {
    const __m256i rgb = _mm256_set1_epi32(int(kRgbBits));
    const __m256i k = _mm256_set1_epi32(int(key));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        const __m256i hole = _mm256_cmpeq_epi32(_mm256_and_si256(sv, rgb), k);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_blendv_epi8(sv, dv, hole));
    }
    _mm256_zeroupper();
    kSse2.copy(d + i, s + i, n - i, key);
}

// The key test gives a mask of the pixels to write; a masked store writes
// just those, so the destination is never read, and the row's last pixels
// take the same step under a narrower mask.
__attribute__((target("avx512f"))) void CopyRowAvx512(std::uint32_t* d, const std::uint32_t* s, int n,
                                                      std::uint32_t key) {
    const __m512i rgb = _mm512_set1_epi32(int(kRgbBits));
    const __m512i k = _mm512_set1_epi32(int(key));
    for (int i = 0; i < n; i += 16) {
        const __mmask16 m = n - i >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (n - i)) - 1);
        const __m512i sv = _mm512_maskz_loadu_epi32(m, s + i);
        _mm512_mask_storeu_epi32(d + i, _mm512_mask_test_epi32_mask(m, _mm512_xor_si512(sv, k), rgb), sv);
    }
    _mm256_zeroupper();
}

}  // namespace

const Kernel kAvx2{"avx2", cpu::Isa::kAvx2, &CopyRowAvx2};
const Kernel kAvx512{"avx512f", cpu::Isa::kAvx512, &CopyRowAvx512};

}  // namespace plat::keyed
