// 16-byte registers: two quadwords a register, and the low half of one for a row's last
// quadword. The set of 16-byte vectors uses them, and the wider set for the narrower forms
// of a row's tail, each in the encoding its own file is built for.
#pragma once

#include <emmintrin.h>
#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif

#include <cstdint>

#include "ops/isa/lane_blender.h"

#ifndef KORVAN_KERNEL_TARGET
#error "define KORVAN_KERNEL_TARGET, the namespace of this file's kernels, before including it"
#endif

namespace korvan::KORVAN_KERNEL_TARGET {

struct Vector16Operations {
    using Vector = __m128i;
    static constexpr bool clearsUpperState = false;

    static Vector addSaturated(Vector a, Vector b) { return _mm_adds_epu8(a, b); }
    static Vector subtractSaturated(Vector a, Vector b) { return _mm_subs_epu8(a, b); }
    static Vector bitwiseAnd(Vector a, Vector b) { return _mm_and_si128(a, b); }
    static Vector bitwiseXor(Vector a, Vector b) { return _mm_xor_si128(a, b); }

    // The lanes' operations of the blender: andNot(a, b) is (NOT a) AND b.
    static Vector broadcast16(short v) { return _mm_set1_epi16(v); }
    static Vector bitwiseOr(Vector a, Vector b) { return _mm_or_si128(a, b); }
    static Vector bitwiseAndNot(Vector a, Vector b) { return _mm_andnot_si128(a, b); }
    static Vector add8(Vector a, Vector b) { return _mm_add_epi8(a, b); }
    static Vector subtract16(Vector a, Vector b) { return _mm_sub_epi16(a, b); }
    static Vector multiplyLow16(Vector a, Vector b) { return _mm_mullo_epi16(a, b); }
    static Vector shiftRight16By8(Vector a) { return _mm_srli_epi16(a, 8); }

    // The operations of the blend's exact forms. PMADDUBSW is SSSE3's: only code built
    // for a processor that has it, such as the wider set's narrower forms, multiplies bytes.
    static constexpr bool averagesBytes = true;
    static Vector average8(Vector a, Vector b) { return _mm_avg_epu8(a, b); }
    static Vector subtract8(Vector a, Vector b) { return _mm_sub_epi8(a, b); }
    static Vector interleaveLow8(Vector a, Vector b) { return _mm_unpacklo_epi8(a, b); }
    static Vector interleaveHigh8(Vector a, Vector b) { return _mm_unpackhi_epi8(a, b); }
    static Vector shiftRightSigned16By8(Vector a) { return _mm_srai_epi16(a, 8); }
    static Vector packSigned16(Vector low, Vector high) { return _mm_packs_epi16(low, high); }
#if defined(__SSSE3__)
    static constexpr bool multipliesBytes = true;
    static Vector multiplyAddBytes(Vector unsignedBytes, Vector signedBytes) {
        return _mm_maddubs_epi16(unsignedBytes, signedBytes);
    }
#else
    static constexpr bool multipliesBytes = false;
#endif

    using Blender = LaneBlender<Vector16Operations>;
};

// Eight bytes in the low half of a register: the byte operations leave the upper half
// out of what is stored.
struct Vector16Quadword : Vector16Operations {
    struct Narrower;  // none: this is the narrowest
    static constexpr uint32_t bytes = 8;
    static Vector load(const unsigned char* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
    static void store(unsigned char* p, Vector v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
};

struct Vector16 : Vector16Operations {
    using Narrower = Vector16Quadword;
    using Quadword = Vector16Quadword;
    static constexpr uint32_t bytes = 16;
    static Vector load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(unsigned char* p, Vector v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    // The quadword at `p` in both halves, from one 8-byte load.
    static Vector loadQuadwordTwice(const unsigned char* p) {
        const Vector low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return _mm_unpacklo_epi64(low, low);
    }
    // To a 16-byte aligned address, past the cache; visible to other agents after fence().
    static void storeStreaming(unsigned char* p, Vector v) { _mm_stream_si128(reinterpret_cast<__m128i*>(p), v); }
    static void fence() { _mm_sfence(); }
};

}  // namespace korvan::KORVAN_KERNEL_TARGET
