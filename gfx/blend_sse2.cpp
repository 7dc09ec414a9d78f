// Four pixels a step: each byte is widened to a 16-bit lane, weighted,
// shifted back and packed. Every sum stays below 65536, so 16-bit lanes are
// exact and the unsigned saturation of the pack never engages.
#include <emmintrin.h>

#include "gfx/blend_kernels.h"

namespace gfx::blend {
namespace {

inline __m128i Load(const std::uint32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(std::uint32_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

void FillRow(std::uint32_t* row, int count, std::uint32_t paint, unsigned alpha) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i keep = _mm_set1_epi16(static_cast<short>(256 - alpha));
    int i = 0;
    if (paint == 0) {
        // The fade of every frame. With each byte at the top of its lane, the
        // high half of the product with the weight is already (d * keep) >> 8.
        for (; i + 4 <= count; i += 4) {
            const __m128i d = Load(row + i);
            const __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, d), keep);
            const __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, d), keep);
            Store(row + i, _mm_packus_epi16(lo, hi));
        }
    } else {
        const __m128i paint16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(paint)), zero);
        const __m128i paintPart =
            _mm_mullo_epi16(paint16, _mm_set1_epi16(static_cast<short>(alpha)));
        for (; i + 4 <= count; i += 4) {
            const __m128i d = Load(row + i);
            const __m128i lo =
                _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), keep), paintPart);
            const __m128i hi =
                _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), keep), paintPart);
            Store(row + i, _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
        }
    }
    FillPixels(row + i, count - i, paint, alpha);
}

void DrawRow(std::uint32_t* dst, const std::uint32_t* src, int count, std::uint32_t key,
             unsigned alpha) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ws = _mm_set1_epi16(static_cast<short>(alpha));
    const __m128i wd = _mm_set1_epi16(static_cast<short>(256 - alpha));
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    const __m128i key4 = _mm_set1_epi32(static_cast<int>(key & 0x00FFFFFF));
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = Load(src + i);
        const __m128i d = Load(dst + i);
        const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), ws),
                                         _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), wd));
        const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), ws),
                                         _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), wd));
        const __m128i mixed = _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
        const __m128i isKey = _mm_cmpeq_epi32(_mm_and_si128(s, rgb), key4);
        Store(dst + i, _mm_or_si128(_mm_and_si128(isKey, d), _mm_andnot_si128(isKey, mixed)));
    }
    DrawPixels(dst + i, src + i, count - i, key, alpha);
}

}  // namespace

const Kernels kSse2{"sse2", plat::cpu::Isa::kSse2, &FillRow, &DrawRow};

}  // namespace gfx::blend
