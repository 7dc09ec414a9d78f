// Eight pixels a step; the same lanes as the SSE2 loop, twice as wide. The
// unpacks and the pack both work within 128-bit halves, so the pixels come
// back in their own order. Only the functions marked for AVX2 use it (the
// shared inline helpers must stay baseline code, whichever copy the linker
// keeps), and they are entered only after the run-time check. The last
// pixels of a row, fewer than eight, go to the SSE2 loop; the upper register
// halves are cleared by hand before that, as the compiler may not do it on a
// tail call, and SSE code after dirty upper halves runs several times slower.
#include <immintrin.h>

#include "gfx/blend_kernels.h"

#define PIKOTAMA_AVX2 __attribute__((target("avx2")))

namespace gfx::blend {
namespace {

PIKOTAMA_AVX2 inline __m256i Load(const std::uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
PIKOTAMA_AVX2 inline void Store(std::uint32_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

PIKOTAMA_AVX2 void FillRow(std::uint32_t* row, int count, std::uint32_t paint, unsigned alpha) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i keep = _mm256_set1_epi16(static_cast<short>(256 - alpha));
    int i = 0;
    if (paint == 0) {
        // The fade of every frame. With each byte at the top of its lane, the
        // high half of the product with the weight is already (d * keep) >> 8.
        for (; i + 8 <= count; i += 8) {
            const __m256i d = Load(row + i);
            const __m256i lo = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, d), keep);
            const __m256i hi = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, d), keep);
            Store(row + i, _mm256_packus_epi16(lo, hi));
        }
    } else {
        const __m256i paint16 =
            _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(paint)), zero);
        const __m256i paintPart =
            _mm256_mullo_epi16(paint16, _mm256_set1_epi16(static_cast<short>(alpha)));
        for (; i + 8 <= count; i += 8) {
            const __m256i d = Load(row + i);
            const __m256i lo = _mm256_add_epi16(
                _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), keep), paintPart);
            const __m256i hi = _mm256_add_epi16(
                _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), keep), paintPart);
            Store(row + i, _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8)));
        }
    }
    _mm256_zeroupper();
    kSse2.fill(row + i, count - i, paint, alpha);
}

PIKOTAMA_AVX2 void DrawRow(std::uint32_t* dst, const std::uint32_t* src, int count,
                           std::uint32_t key, unsigned alpha) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ws = _mm256_set1_epi16(static_cast<short>(alpha));
    const __m256i wd = _mm256_set1_epi16(static_cast<short>(256 - alpha));
    const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i key8 = _mm256_set1_epi32(static_cast<int>(key & 0x00FFFFFF));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = Load(src + i);
        const __m256i d = Load(dst + i);
        const __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), ws),
                                            _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), wd));
        const __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), ws),
                                            _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), wd));
        const __m256i mixed =
            _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8));
        const __m256i isKey = _mm256_cmpeq_epi32(_mm256_and_si256(s, rgb), key8);
        Store(dst + i, _mm256_blendv_epi8(mixed, d, isKey));
    }
    _mm256_zeroupper();
    kSse2.draw(dst + i, src + i, count - i, key, alpha);
}

}  // namespace

const Kernels kAvx2{"avx2", plat::cpu::Isa::kAvx2, &FillRow, &DrawRow};

}  // namespace gfx::blend
