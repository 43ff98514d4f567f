// AVX-512 (F and BW): eight quadwords a register; a row's last ones, and rows shorter than
// a register, in one register through a mask.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "core/kernel_table.h"
#include "core/pass.h"
#include "ops/isa/lane_blender.h"

namespace korvan::KORVAN_KERNEL_TARGET {

template <uint32_t byteCount>
struct Avx512Masked;

struct Avx512 {
    using Vector = __m512i;
    // Each tail of whole quadwords has its own masked form.
    static constexpr bool masksTails = true;
    template <uint32_t byteCount>
    using Masked = Avx512Masked<byteCount>;
    static constexpr uint32_t bytes = 64;
    // Leaving the upper parts dirty would slow the host's own SSE code.
    static constexpr bool clearsUpperState = true;

    static Vector load(const unsigned char* p) { return _mm512_loadu_si512(p); }
    static void store(unsigned char* p, Vector v) { _mm512_storeu_si512(p, v); }
    // To a 64-byte aligned address, past the cache; visible to other agents after fence().
    static void storeStreaming(unsigned char* p, Vector v) { _mm512_stream_si512(reinterpret_cast<__m512i*>(p), v); }
    static void fence() { _mm_sfence(); }

    static Vector addSaturated(Vector a, Vector b) { return _mm512_adds_epu8(a, b); }
    static Vector subtractSaturated(Vector a, Vector b) { return _mm512_subs_epu8(a, b); }
    static Vector bitwiseAnd(Vector a, Vector b) { return _mm512_and_si512(a, b); }
    static Vector bitwiseXor(Vector a, Vector b) { return _mm512_xor_si512(a, b); }

    // The lanes' operations of the blender: andNot(a, b) is (NOT a) AND b.
    static Vector broadcast16(short v) { return _mm512_set1_epi16(v); }
    static Vector bitwiseOr(Vector a, Vector b) { return _mm512_or_si512(a, b); }
    // The NOT through the compiler's vector operator: GCC 12 warns of an uninitialised
    // operand inside _mm512_andnot_si512, and this form merges with the blender's OR.
    static Vector bitwiseAndNot(Vector a, Vector b) { return _mm512_and_si512(~a, b); }
    static Vector add8(Vector a, Vector b) { return _mm512_add_epi8(a, b); }
    static Vector subtract16(Vector a, Vector b) { return _mm512_sub_epi16(a, b); }
    static Vector multiplyLow16(Vector a, Vector b) { return _mm512_mullo_epi16(a, b); }
    static Vector shiftRight16By8(Vector a) { return _mm512_srli_epi16(a, 8); }

    // The operations of the blend's exact forms; interleaving and packing stay within each
    // 128-bit quarter, so that a pack restores the order that the interleaves took apart.
    static constexpr bool averagesBytes = true, multipliesBytes = true;
    static Vector average8(Vector a, Vector b) { return _mm512_avg_epu8(a, b); }
    static Vector subtract8(Vector a, Vector b) { return _mm512_sub_epi8(a, b); }
    static Vector interleaveLow8(Vector a, Vector b) { return _mm512_unpacklo_epi8(a, b); }
    static Vector interleaveHigh8(Vector a, Vector b) { return _mm512_unpackhi_epi8(a, b); }
    static Vector shiftRightSigned16By8(Vector a) { return _mm512_srai_epi16(a, 8); }
    static Vector packSigned16(Vector low, Vector high) { return _mm512_packs_epi16(low, high); }
    static Vector multiplyAddBytes(Vector unsignedBytes, Vector signedBytes) {
        return _mm512_maddubs_epi16(unsignedBytes, signedBytes);
    }

    using Blender = LaneBlender<Avx512>;
};

// The first `byteCount` bytes of a register, whole quadwords, loaded and stored through a
// mask of one bit a quadword. A masked load does not fault on the quadwords that its mask
// leaves out, so a tail at the very end of a buffer reads nothing past it. (A mask of one
// bit a byte would take 64 bits, which 32-bit code builds in memory for every row and
// reads back before the store that built it has left: that stall cost more than the row.)
template <uint32_t byteCount>
struct Avx512Masked : Avx512 {
    static_assert(byteCount % 8 == 0 && byteCount < 64, "a tail is whole quadwords, fewer than a register's");
    static constexpr uint32_t bytes = byteCount;
    static constexpr __mmask8 mask = static_cast<__mmask8>((1u << byteCount / 8) - 1);
    static Vector load(const unsigned char* p) { return _mm512_maskz_loadu_epi64(mask, p); }
    static void store(unsigned char* p, Vector v) { _mm512_mask_storeu_epi64(p, mask, v); }
};

}  // namespace korvan::KORVAN_KERNEL_TARGET
