// SSE2: two quadwords a register, and the low half of one for a row's last quadword.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#ifndef KORVAN_KERNEL_TARGET
#error "define KORVAN_KERNEL_TARGET, the namespace of this file's kernels, before including it"
#endif

namespace korvan::KORVAN_KERNEL_TARGET {

struct Sse2Operations {
    using Vector = __m128i;
    static constexpr bool clearsUpperState = false;

    static Vector addSaturated(Vector a, Vector b) { return _mm_adds_epu8(a, b); }
    static Vector subtractSaturated(Vector a, Vector b) { return _mm_subs_epu8(a, b); }
    static Vector bitwiseAnd(Vector a, Vector b) { return _mm_and_si128(a, b); }
    static Vector bitwiseXor(Vector a, Vector b) { return _mm_xor_si128(a, b); }

    // Without shuffles, which measured faster than MMX's unpacking and packing: in each
    // 16-bit lane the even byte is x AND 0x00FF and the odd byte x >> 8. The even sum,
    // (a × r + b × c) mod 2^16, shifted right by 8 is the even result in place; the odd sum
    // AND 0xFF00 is the odd result in place. These are the products and sums modulo 2^16
    // and the logical shift of the blend's definition, so the bytes match for every rate.
    class Blender {
    public:
        Blender(uint16_t first, uint16_t second)
            : first_(_mm_set1_epi16(static_cast<short>(first))),
              second_(_mm_set1_epi16(static_cast<short>(second))),
              evenBytes_(_mm_set1_epi16(0x00FF)) {}
        Vector operator()(Vector a, Vector b) const {
            const Vector even = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(a, evenBytes_), first_),
                                              _mm_mullo_epi16(_mm_and_si128(b, evenBytes_), second_));
            const Vector odd = _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(a, 8), first_),
                                             _mm_mullo_epi16(_mm_srli_epi16(b, 8), second_));
            return _mm_or_si128(_mm_srli_epi16(even, 8), _mm_andnot_si128(evenBytes_, odd));
        }

    private:
        Vector first_, second_, evenBytes_;
    };

};

// Eight bytes in the low half of a register: the byte operations leave the upper half
// out of what is stored.
struct Sse2Quadword : Sse2Operations {
    struct Narrower;  // none: this is the narrowest
    static constexpr uint32_t bytes = 8;
    static Vector load(const unsigned char* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
    static void store(unsigned char* p, Vector v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
};

struct Sse2 : Sse2Operations {
    using Narrower = Sse2Quadword;
    using Quadword = Sse2Quadword;
    static constexpr uint32_t bytes = 16;
    static Vector load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(unsigned char* p, Vector v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    // To a 16-byte aligned address, past the cache; visible to other agents after fence().
    static void storeStreaming(unsigned char* p, Vector v) { _mm_stream_si128(reinterpret_cast<__m128i*>(p), v); }
    static void fence() { _mm_sfence(); }
};

}  // namespace korvan::KORVAN_KERNEL_TARGET
