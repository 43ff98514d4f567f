// AVX2: four quadwords a register; a row's last ones go through SSE2 encoded as AVX, or
// three at a time in one register.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "ops/isa/sse2.h"

namespace korvan::KORVAN_KERNEL_TARGET {

struct Avx2ThreeQuadwords;

struct Avx2 {
    using Vector = __m256i;
    using Narrower = Sse2;
    using Quadword = Sse2Quadword;
    using ThreeQuadwords = Avx2ThreeQuadwords;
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

    // Without shuffles and with two multiplies. As the weights sum to 256 modulo 2^16,
    // a × r + b × c ≡ 256 × b + (a − b) × r, whose high byte is b plus the high byte of
    // (a − b) × r, modulo 256. In each 16-bit lane the even byte is x AND 0x00FF and the odd
    // byte x >> 8; the even product shifted right by 8 and the odd one AND 0xFF00 are the
    // two high bytes in place, and adding b byte by byte completes both. Each step is
    // arithmetic modulo 2^16 or 2^8, as in the blend's definition, so the bytes match for
    // every rate.
    class Blender {
    public:
        // `second` is 256 − `first` modulo 2^16, as the preparation computes it.
        Blender(uint16_t first, uint16_t)
            : first_(_mm256_set1_epi16(static_cast<short>(first))), evenBytes_(_mm256_set1_epi16(0x00FF)) {}
        Vector operator()(Vector a, Vector b) const {
            // In registers: left to the compiler, each operand would be loaded again for
            // each of its uses, and the loads rather than the arithmetic would bind.
            asm("" : "+x"(a), "+x"(b));
            const Vector even = _mm256_mullo_epi16(
                _mm256_sub_epi16(_mm256_and_si256(a, evenBytes_), _mm256_and_si256(b, evenBytes_)), first_);
            const Vector odd = _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8)), first_);
            return _mm256_add_epi8(b, _mm256_or_si256(_mm256_srli_epi16(even, 8), _mm256_andnot_si256(evenBytes_, odd)));
        }

    private:
        Vector first_, evenBytes_;
    };

};

// 24 bytes in the low three quadwords of a register, for a row's last 24 bytes in one vector.
struct Avx2ThreeQuadwords : Avx2 {
    static constexpr uint32_t bytes = 24;
    static Vector load(const unsigned char* p) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low),
                                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16)), 1);
    }
    static void store(unsigned char* p, Vector v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(v, 1));
    }
};

}  // namespace korvan::KORVAN_KERNEL_TARGET
