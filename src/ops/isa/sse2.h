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
            : first_(_mm_set1_epi16(static_cast<short>(first))), evenBytes_(_mm_set1_epi16(0x00FF)) {}
        Vector operator()(Vector a, Vector b) const {
            // In registers: left to the compiler, each operand would be loaded again for
            // each of its uses, and the loads rather than the arithmetic would bind.
            asm("" : "+x"(a), "+x"(b));
            const Vector even = _mm_mullo_epi16(
                _mm_sub_epi16(_mm_and_si128(a, evenBytes_), _mm_and_si128(b, evenBytes_)), first_);
            const Vector odd = _mm_mullo_epi16(_mm_sub_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)), first_);
            return _mm_add_epi8(b, _mm_or_si128(_mm_srli_epi16(even, 8), _mm_andnot_si128(evenBytes_, odd)));
        }

    private:
        Vector first_, evenBytes_;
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
