// MMX: one quadword a register.
#pragma once

#include <mmintrin.h>

#include <cstdint>
#include <cstring>

#ifndef KORVAN_KERNEL_TARGET
#error "define KORVAN_KERNEL_TARGET, the namespace of this file's kernels, before including it"
#endif

namespace korvan::KORVAN_KERNEL_TARGET {

struct Mmx {
    using Vector = __m64;
    struct Narrower;  // none: this is the narrowest
    static constexpr uint32_t bytes = 8;
    static constexpr bool clearsUpperState = false;
    // Only the general form of the blend, which the reference defines.
    static constexpr bool averagesBytes = false, multipliesBytes = false;

    static Vector load(const unsigned char* p) {
        Vector v;
        std::memcpy(&v, p, 8);
        return v;
    }
    static void store(unsigned char* p, Vector v) { std::memcpy(p, &v, 8); }

    static Vector addSaturated(Vector a, Vector b) { return _mm_adds_pu8(a, b); }
    static Vector subtractSaturated(Vector a, Vector b) { return _mm_subs_pu8(a, b); }
    static Vector bitwiseAnd(Vector a, Vector b) { return _mm_and_si64(a, b); }
    static Vector bitwiseXor(Vector a, Vector b) { return _mm_xor_si64(a, b); }

    // The weights are broadcast to four 16-bit lanes once; each operand's bytes are widened
    // to 16-bit lanes, multiplied keeping the low 16 bits, added, shifted and packed again.
    class Blender {
    public:
        static constexpr bool arithmeticIsLong = true;
        Blender(uint16_t first, uint16_t second)
            : first_(_mm_set1_pi16(static_cast<short>(first))), second_(_mm_set1_pi16(static_cast<short>(second))) {}
        Vector operator()(Vector a, Vector b) const {
            const Vector zero = _mm_setzero_si64();
            const Vector low = _mm_add_pi16(_mm_mullo_pi16(_mm_unpacklo_pi8(a, zero), first_),
                                            _mm_mullo_pi16(_mm_unpacklo_pi8(b, zero), second_));
            const Vector high = _mm_add_pi16(_mm_mullo_pi16(_mm_unpackhi_pi8(a, zero), first_),
                                             _mm_mullo_pi16(_mm_unpackhi_pi8(b, zero), second_));
            return _mm_packs_pu16(_mm_srli_pi16(low, 8), _mm_srli_pi16(high, 8));
        }

    private:
        Vector first_, second_;
    };
};

}  // namespace korvan::KORVAN_KERNEL_TARGET
