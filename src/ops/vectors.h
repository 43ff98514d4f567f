// The two kinds of quadword a kernel works on, and the packed operations on them: an MMX
// register, and eight plain bytes for the scalar reference that the tests hold MMX to.
// Every operation is written for both, side by side, so that a kernel written once over
// them is both the MMX kernel and its reference.
#pragma once

#include <mmintrin.h>

#include <cstdint>
#include <cstring>

namespace korvan {

// Eight bytes, in memory order.
struct Quad {
    unsigned char byte[8];
};

template <class Vector>
inline Vector loadQuadword(const unsigned char* address) {
    Vector v;
    std::memcpy(&v, address, 8);
    return v;
}

template <class Vector>
inline void storeQuadword(unsigned char* address, const Vector& v) {
    std::memcpy(address, &v, 8);
}

// Applies f to each byte of one or more quads, byte i of the result from byte i of each.
template <class F, class... Quads>
inline Quad eachByte(F f, const Quads&... quads) {
    Quad out;
    for (int i = 0; i < 8; ++i) out.byte[i] = static_cast<unsigned char>(f(quads.byte[i]...));
    return out;
}

inline int saturate(int value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

// min(255, a + b), per byte.
inline __m64 addSaturated(__m64 a, __m64 b) { return _mm_adds_pu8(a, b); }
inline Quad addSaturated(Quad a, Quad b) {
    return eachByte([](int x, int y) { return saturate(x + y); }, a, b);
}

// max(0, a − b), per byte.
inline __m64 subtractSaturated(__m64 a, __m64 b) { return _mm_subs_pu8(a, b); }
inline Quad subtractSaturated(Quad a, Quad b) {
    return eachByte([](int x, int y) { return saturate(x - y); }, a, b);
}

inline __m64 bitwiseAnd(__m64 a, __m64 b) { return _mm_and_si64(a, b); }
inline Quad bitwiseAnd(Quad a, Quad b) {
    return eachByte([](int x, int y) { return x & y; }, a, b);
}

inline __m64 bitwiseXor(__m64 a, __m64 b) { return _mm_xor_si64(a, b); }
inline Quad bitwiseXor(Quad a, Quad b) {
    return eachByte([](int x, int y) { return x ^ y; }, a, b);
}

// The blend of two quadwords by two weights in 16-bit lanes. Per byte, with r and c the
// weights taken modulo 2^16:
//
//   result = ((a × r) mod 2^16 + (b × c) mod 2^16) mod 2^16, shifted right by 8.
//
// For a rate from 0 to 256, r + c = 256 and neither term passes 255 × 256, so this is
// floor((a × rate + b × (256 − rate)) / 256). Other rates wrap in the 16-bit lanes of the
// multiply and add; the shifted result is at most 255, so packing never saturates.
class MmxBlender {
public:
    // Broadcasts each weight to four 16-bit lanes, once.
    MmxBlender(uint16_t first, uint16_t second)
        : first_(_mm_set1_pi16(static_cast<short>(first))), second_(_mm_set1_pi16(static_cast<short>(second))) {}

    __m64 operator()(__m64 a, __m64 b) const {
        const __m64 zero = _mm_setzero_si64();
        const __m64 low = _mm_add_pi16(_mm_mullo_pi16(_mm_unpacklo_pi8(a, zero), first_),
                                       _mm_mullo_pi16(_mm_unpacklo_pi8(b, zero), second_));
        const __m64 high = _mm_add_pi16(_mm_mullo_pi16(_mm_unpackhi_pi8(a, zero), first_),
                                        _mm_mullo_pi16(_mm_unpackhi_pi8(b, zero), second_));
        return _mm_packs_pu16(_mm_srli_pi16(low, 8), _mm_srli_pi16(high, 8));
    }

private:
    __m64 first_, second_;
};

class QuadBlender {
public:
    QuadBlender(uint16_t first, uint16_t second) : first_(first), second_(second) {}

    Quad operator()(Quad a, Quad b) const {
        return eachByte([this](uint32_t x, uint32_t y) { return ((x * first_ + y * second_) & 0xFFFFu) >> 8; }, a, b);
    }

private:
    uint32_t first_, second_;
};

MmxBlender blenderFor(const __m64*);
QuadBlender blenderFor(const Quad*);

// The blender of one kind of quadword.
template <class Vector>
using Blender = decltype(blenderFor(static_cast<const Vector*>(nullptr)));

}  // namespace korvan
