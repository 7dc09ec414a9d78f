/*
 * Blends one paint colour into a row of pixels by coverage: four at a time widened to 16-bit
 * lanes, the last one to three through MixCoverage. Both paths take the same integer steps, so a
 * pixel's result does not depend on its column. A change to the arithmetic of one must be made in
 * the other too.
 */
#include "runtime/text/glyph_blend.h"

#include <emmintrin.h>

#include <cstring>

namespace plat::text {

namespace {

constexpr std::uint32_t kFourthByte = 0xFF000000u;

}  // namespace

// With v the sum plus 128, (v + (v >> 8)) >> 8 is the rounded quotient by
// 255 for every sum that can occur, and v + (v >> 8) stays below 65536: the
// same steps run in 16-bit lanes below.
std::uint32_t MixCoverage(std::uint32_t old, std::uint32_t paint, unsigned a) {
    std::uint32_t out = old & kFourthByte;
    for (int shift = 0; shift < 24; shift += 8) {
        // Paint 255 over old 0 at a = 128 gives v = 32768, and (32768 + 128) >> 8 = 128.
        const unsigned v = ((paint >> shift) & 0xFF) * a + ((old >> shift) & 0xFF) * (255 - a) + 128;
        out |= ((v + (v >> 8)) >> 8) << shift;
    }
    return out;
}

void BlendGlyphRow(std::uint32_t* dst, const std::uint8_t* coverage, int count, std::uint32_t paint) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i paint16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(paint)), zero);
    const __m128i max16 = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(128);
    const __m128i fourth = _mm_set1_epi32(int(kFourthByte));
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        std::uint32_t four;
        std::memcpy(&four, coverage + i, 4);
        if (four == 0) continue;  // the space around and between strokes
        const __m128i a8 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(four)), zero);
        // Coverage c0 c1 c2 c3 becomes c0 c0 c1 c1 c2 c2 c3 c3 here; the 32-bit unpacks below then
        // give four equal lanes per pixel.
        const __m128i pairs = _mm_unpacklo_epi16(a8, a8);
        __m128i* out = reinterpret_cast<__m128i*>(dst + i);
        const __m128i old = _mm_loadu_si128(out);
        auto mix = [&](__m128i d, __m128i a) {
            // Sums reach 65153, past the signed range, so the shifts have to be logical ones.
            __m128i v = _mm_add_epi16(
                _mm_add_epi16(_mm_mullo_epi16(paint16, a), _mm_mullo_epi16(d, _mm_sub_epi16(max16, a))), half);
            return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
        };
        const __m128i mixed =
            _mm_packus_epi16(mix(_mm_unpacklo_epi8(old, zero), _mm_unpacklo_epi32(pairs, pairs)),
                             mix(_mm_unpackhi_epi8(old, zero), _mm_unpackhi_epi32(pairs, pairs)));
        // The fourth byte was mixed along with the colours; the old one is put back.
        _mm_storeu_si128(out, _mm_or_si128(_mm_andnot_si128(fourth, mixed), _mm_and_si128(fourth, old)));
    }
    for (; i < count; ++i)
        if (coverage[i]) dst[i] = MixCoverage(dst[i], paint, coverage[i]);
}

}  // namespace plat::text
