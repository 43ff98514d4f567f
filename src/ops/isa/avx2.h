// AVX2: four quadwords a register; a row's last ones go through 16-byte registers in the
// same encoding, or three at a time in one register.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "ops/isa/vector16.h"

namespace korvan::KORVAN_KERNEL_TARGET {

struct Avx2ThreeQuadwords;

struct Avx2 {
    using Vector = __m256i;
    using Narrower = Vector16;
    using Quadword = Vector16Quadword;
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

    // The lanes' operations of the blender: andNot(a, b) is (NOT a) AND b.
    static Vector broadcast16(short v) { return _mm256_set1_epi16(v); }
    static Vector bitwiseOr(Vector a, Vector b) { return _mm256_or_si256(a, b); }
    static Vector bitwiseAndNot(Vector a, Vector b) { return _mm256_andnot_si256(a, b); }
    static Vector add8(Vector a, Vector b) { return _mm256_add_epi8(a, b); }
    static Vector subtract16(Vector a, Vector b) { return _mm256_sub_epi16(a, b); }
    static Vector multiplyLow16(Vector a, Vector b) { return _mm256_mullo_epi16(a, b); }
    static Vector shiftRight16By8(Vector a) { return _mm256_srli_epi16(a, 8); }

    // The operations of the blend's exact forms; interleaving and packing stay within each
    // 128-bit half, so that a pack restores the order that the interleaves took apart.
    static constexpr bool averagesBytes = true, multipliesBytes = true;
    static Vector average8(Vector a, Vector b) { return _mm256_avg_epu8(a, b); }
    static Vector subtract8(Vector a, Vector b) { return _mm256_sub_epi8(a, b); }
    static Vector interleaveLow8(Vector a, Vector b) { return _mm256_unpacklo_epi8(a, b); }
    static Vector interleaveHigh8(Vector a, Vector b) { return _mm256_unpackhi_epi8(a, b); }
    static Vector shiftRightSigned16By8(Vector a) { return _mm256_srai_epi16(a, 8); }
    static Vector packSigned16(Vector low, Vector high) { return _mm256_packs_epi16(low, high); }
    static Vector multiplyAddBytes(Vector unsignedBytes, Vector signedBytes) {
        return _mm256_maddubs_epi16(unsignedBytes, signedBytes);
    }

    using Blender = LaneBlender<Avx2>;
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
