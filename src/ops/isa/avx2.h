// AVX2: four quadwords a register; a row's last ones go through SSE2 encoded as AVX.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "ops/isa/sse2.h"

namespace korvan::KORVAN_KERNEL_TARGET {

struct Avx2 {
    using Vector = __m256i;
    using Narrower = Sse2;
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

    // As with MMX, in sixteen 16-bit lanes. Unpacking and packing both work within each
    // 128-bit half, so the bytes come back in their own order.
    class Blender {
    public:
        Blender(uint16_t first, uint16_t second)
            : first_(_mm256_set1_epi16(static_cast<short>(first))),
              second_(_mm256_set1_epi16(static_cast<short>(second))) {}
        Vector operator()(Vector a, Vector b) const {
            const Vector zero = _mm256_setzero_si256();
            const Vector low = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(a, zero), first_),
                                                _mm256_mullo_epi16(_mm256_unpacklo_epi8(b, zero), second_));
            const Vector high = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(a, zero), first_),
                                                 _mm256_mullo_epi16(_mm256_unpackhi_epi8(b, zero), second_));
            return _mm256_packus_epi16(_mm256_srli_epi16(low, 8), _mm256_srli_epi16(high, 8));
        }

    private:
        Vector first_, second_;
    };
};

}  // namespace korvan::KORVAN_KERNEL_TARGET
