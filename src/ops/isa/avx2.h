// AVX2: four quadwords a register; a row's last ones go through SSE2 encoded as AVX.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "ops/isa/sse2.h"

namespace korvan::KORVAN_KERNEL_TARGET {

struct Avx2 {
    using Vector = __m256i;
    using Narrower = Sse2;
    using Quadword = Sse2Quadword;
    static constexpr uint32_t bytes = 32;
    // Leaving the upper halves dirty would slow the host's own SSE code.
    static constexpr bool clearsUpperState = true;

    static Vector load(const unsigned char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(unsigned char* p, Vector v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    // To a 32-byte aligned address, past the cache; visible to other agents after fence().
    static void storeStreaming(unsigned char* p, Vector v) { _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v); }
    static void fence() { _mm_sfence(); }

    static Vector addSaturated(Vector a, Vector b) { return _mm256_adds_epu8(a, b); }
    static Vector subtractSaturated(Vector a, Vector b) { return _mm256_subs_epu8(a, b); }
    static Vector bitwiseAnd(Vector a, Vector b) { return _mm256_and_si256(a, b); }
    static Vector bitwiseXor(Vector a, Vector b) { return _mm256_xor_si256(a, b); }

    // Without shuffles, which measured faster than MMX's unpacking and packing: in each
    // 16-bit lane the even byte is x AND 0x00FF and the odd byte x >> 8. The even sum,
    // (a × r + b × c) mod 2^16, shifted right by 8 is the even result in place; the odd sum
    // AND 0xFF00 is the odd result in place. These are the products and sums modulo 2^16
    // and the logical shift of the blend's definition, so the bytes match for every rate.
    class Blender {
    public:
        Blender(uint16_t first, uint16_t second)
            : first_(_mm256_set1_epi16(static_cast<short>(first))),
              second_(_mm256_set1_epi16(static_cast<short>(second))),
              evenBytes_(_mm256_set1_epi16(0x00FF)) {}
        Vector operator()(Vector a, Vector b) const {
            const Vector even = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(a, evenBytes_), first_),
                                                 _mm256_mullo_epi16(_mm256_and_si256(b, evenBytes_), second_));
            const Vector odd = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(a, 8), first_),
                                                _mm256_mullo_epi16(_mm256_srli_epi16(b, 8), second_));
            return _mm256_or_si256(_mm256_srli_epi16(even, 8), _mm256_andnot_si256(evenBytes_, odd));
        }

    private:
        Vector first_, second_, evenBytes_;
    };

};

}  // namespace korvan::KORVAN_KERNEL_TARGET
