// Sixteen pixels a step; the last pixels of a row go through the same steps
// under a mask, so no row has a one-pixel tail and nothing past the row is
// read or written.
// Only the functions marked for AVX-512BW use it, entered after the
// run-time check; the upper register halves are cleared before returning to
// code that may run SSE instructions.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "gfx/blend_kernels.h"

#define PIKOTAMA_AVX512 __attribute__((target("avx512f,avx512bw")))

namespace gfx::blend {
namespace {

PIKOTAMA_AVX512 inline __mmask16 FirstPixels(int n) {
    return n >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << n) - 1);
}

// (d * keep) >> 8 for every byte, with no shuffle: within each 16-bit lane
// the low byte moved to the top gives its result as the high half of the
// product with the weight, landing in the low byte; the high byte moved to
// the bottom gives the whole product (below 65536), whose high byte is that
// byte's result already in place. One bitwise step joins the two.
PIKOTAMA_AVX512 inline __m512i Fade(__m512i d, __m512i keep) {
    const __m512i high = _mm512_set1_epi16(static_cast<short>(0xFF00));
    const __m512i even = _mm512_mulhi_epu16(_mm512_slli_epi16(d, 8), keep);
    const __m512i odd = _mm512_mullo_epi16(_mm512_srli_epi16(d, 8), keep);
    return _mm512_ternarylogic_epi32(high, odd, even, 0xEA);  // (high & odd) | even
}

PIKOTAMA_AVX512 void FillRow(std::uint32_t* row, int count, std::uint32_t paint, unsigned alpha) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i keep = _mm512_set1_epi16(static_cast<short>(256 - alpha));
    if (paint == 0) {
        // The fade of every frame: the pixels before the first 64-byte
        // boundary under a mask, so no full step splits a cache line; then
        // two independent steps at a time, and the rest under a mask.
        const auto offset = reinterpret_cast<std::uintptr_t>(row) % 64;
        int i = offset == 0 ? 0 : std::min(count, int((64 - offset) / 4));
        if (i > 0) {
            const __mmask16 m = FirstPixels(i);
            _mm512_mask_storeu_epi32(row, m, Fade(_mm512_maskz_loadu_epi32(m, row), keep));
        }
        for (; i + 32 <= count; i += 32) {
            const __m512i a = _mm512_loadu_si512(row + i);
            const __m512i b = _mm512_loadu_si512(row + i + 16);
            _mm512_storeu_si512(row + i, Fade(a, keep));
            _mm512_storeu_si512(row + i + 16, Fade(b, keep));
        }
        for (; i < count; i += 16) {
            const __mmask16 m = FirstPixels(count - i);
            _mm512_mask_storeu_epi32(row + i, m, Fade(_mm512_maskz_loadu_epi32(m, row + i), keep));
        }
    } else {
        const __m512i paint16 = _mm512_unpacklo_epi8(_mm512_set1_epi32(static_cast<int>(paint)), zero);
        const __m512i paintPart = _mm512_mullo_epi16(paint16, _mm512_set1_epi16(static_cast<short>(alpha)));
        for (int i = 0; i < count; i += 16) {
            const __mmask16 m = FirstPixels(count - i);
            const __m512i d = _mm512_maskz_loadu_epi32(m, row + i);
            const __m512i lo = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(d, zero), keep), paintPart);
            const __m512i hi = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(d, zero), keep), paintPart);
            _mm512_mask_storeu_epi32(row + i, m,
                                     _mm512_packus_epi16(_mm512_srli_epi16(lo, 8), _mm512_srli_epi16(hi, 8)));
        }
    }
    _mm256_zeroupper();
}

// s * alpha + d * (256 - alpha) for every byte in the 16-bit lanes of lo/hi,
// then >> 8 and packed back.
PIKOTAMA_AVX512 inline __m512i MixWide(__m512i s, __m512i d, __m512i ws, __m512i wd) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i lo = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(s, zero), ws),
                                        _mm512_mullo_epi16(_mm512_unpacklo_epi8(d, zero), wd));
    const __m512i hi = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(s, zero), ws),
                                        _mm512_mullo_epi16(_mm512_unpackhi_epi8(d, zero), wd));
    return _mm512_packus_epi16(_mm512_srli_epi16(lo, 8), _mm512_srli_epi16(hi, 8));
}

// The same for an even alpha from 2 to 254 (the sparks' 100): both weights
// halved fit a signed byte, so one multiply-add of each source byte with its
// destination byte gives half the sum, below 32768, and >> 7 the result.
PIKOTAMA_AVX512 inline __m512i MixHalved(__m512i s, __m512i d, __m512i weights) {
    const __m512i lo = _mm512_maddubs_epi16(_mm512_unpacklo_epi8(s, d), weights);
    const __m512i hi = _mm512_maddubs_epi16(_mm512_unpackhi_epi8(s, d), weights);
    return _mm512_packus_epi16(_mm512_srli_epi16(lo, 7), _mm512_srli_epi16(hi, 7));
}

template <bool kHalved>
PIKOTAMA_AVX512 void DrawRowWith(std::uint32_t* dst, const std::uint32_t* src, int count, std::uint32_t key,
                                 unsigned alpha) {
    const __m512i ws = _mm512_set1_epi16(static_cast<short>(alpha));
    const __m512i wd = _mm512_set1_epi16(static_cast<short>(256 - alpha));
    const __m512i halved = _mm512_set1_epi16(static_cast<short>((alpha / 2) | ((128 - alpha / 2) << 8)));
    const __m512i rgb = _mm512_set1_epi32(0x00FFFFFF);
    const __m512i key16 = _mm512_set1_epi32(static_cast<int>(key));
    for (int i = 0; i < count; i += 16) {
        const __mmask16 m = FirstPixels(count - i);
        const __m512i s = _mm512_maskz_loadu_epi32(m, src + i);
        // Pixels whose colour bytes differ from the key's; only they are written.
        const __mmask16 paint = _mm512_mask_test_epi32_mask(m, _mm512_xor_si512(s, key16), rgb);
        const __m512i d = _mm512_maskz_loadu_epi32(m, dst + i);
        _mm512_mask_storeu_epi32(dst + i, paint, kHalved ? MixHalved(s, d, halved) : MixWide(s, d, ws, wd));
    }
    _mm256_zeroupper();
}

PIKOTAMA_AVX512 void DrawRow(std::uint32_t* dst, const std::uint32_t* src, int count, std::uint32_t key,
                             unsigned alpha) {
    if (alpha % 2 == 0 && alpha >= 2 && alpha <= 254) DrawRowWith<true>(dst, src, count, key, alpha);
    else DrawRowWith<false>(dst, src, count, key, alpha);
}

}  // namespace

const Kernels kAvx512{"avx512bw", plat::cpu::Isa::kAvx512, &FillRow, &DrawRow};

}  // namespace gfx::blend
