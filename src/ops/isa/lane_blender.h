// The blends of the sets whose registers hold 16-bit lanes of two bytes, written once over
// each set's lane operations: the general form, and the exact forms of single rate classes.
#pragma once

#include <cstdint>

#ifndef KORVAN_KERNEL_TARGET
#error "define KORVAN_KERNEL_TARGET, the namespace of this file's kernels, before including it"
#endif

namespace korvan::KORVAN_KERNEL_TARGET {

// Without shuffles and with two multiplies. As the weights sum to 256 modulo 2^16,
// a × r + b × c ≡ 256 × b + (a − b) × r, whose high byte is b plus the high byte of
// (a − b) × r, modulo 256. In each 16-bit lane the even byte is x AND 0x00FF and the odd
// byte x >> 8; the even product shifted right by 8 and the odd one AND 0xFF00 are the
// two high bytes in place, and adding b byte by byte completes both. Each step is
// arithmetic modulo 2^16 or 2^8, as in the blend's definition, so the bytes match for
// every rate.
template <class Lanes>
class LaneBlender {
public:
    using Vector = typename Lanes::Vector;
    static constexpr bool arithmeticIsLong = true;
    // `second` is 256 − `first` modulo 2^16, as the preparation computes it.
    LaneBlender(uint16_t first, uint16_t)
        : first_(Lanes::broadcast16(static_cast<short>(first))), evenBytes_(Lanes::broadcast16(0x00FF)) {}
    Vector operator()(Vector a, Vector b) const {
        // In registers: left to the compiler, each operand would be loaded again for
        // each of its uses, and the loads rather than the arithmetic would bind.
        asm("" : "+x"(a), "+x"(b));
        const Vector even = Lanes::multiplyLow16(
            Lanes::subtract16(Lanes::bitwiseAnd(a, evenBytes_), Lanes::bitwiseAnd(b, evenBytes_)), first_);
        const Vector odd =
            Lanes::multiplyLow16(Lanes::subtract16(Lanes::shiftRight16By8(a), Lanes::shiftRight16By8(b)), first_);
        return Lanes::add8(b, Lanes::bitwiseOr(Lanes::shiftRight16By8(even), Lanes::bitwiseAndNot(evenBytes_, odd)));
    }

private:
    Vector first_, evenBytes_;
};

// Rate 128: floor((a + b) / 2). The byte average rounds (a + b) / 2 up, which is one too
// many exactly when a + b is odd, that is when the low bits of a and b differ.
template <class Lanes>
class HalfwayBlender {
public:
    using Vector = typename Lanes::Vector;
    static constexpr bool arithmeticIsLong = false;
    HalfwayBlender(uint16_t, uint16_t) : ones_(Lanes::broadcast16(0x0101)) {}
    Vector operator()(Vector a, Vector b) const {
        return Lanes::subtract8(Lanes::average8(a, b), Lanes::bitwiseAnd(Lanes::bitwiseXor(a, b), ones_));
    }

private:
    Vector ones_;
};

// Rates 1 to 127: floor((a × r + b × (256 − r)) / 256) = b + floor((a − b) × r / 256).
// PMADDUBSW of the interleaved bytes (a, b), unsigned, and the weights (r, −r), signed,
// gives (a − b) × r in each 16-bit lane exactly: |(a − b) × r| ≤ 255 × 127 saturates
// nothing. Shifted right by 8 arithmetically it is the floor, from −128 to 126, which a
// signed pack keeps, and adding b byte by byte modulo 256 gives the result, since the
// true sum lies in 0 to 255. For rates 129 to 255 the operands change places: the same
// blend is a + floor((b − a) × (256 − r) / 256), with the second weight from 1 to 127.
template <class Lanes, bool swapped>
class DifferenceBlender {
public:
    using Vector = typename Lanes::Vector;
    static constexpr bool arithmeticIsLong = true;
    DifferenceBlender(uint16_t first, uint16_t second) {
        const uint32_t weight = swapped ? second : first;
        weights_ = Lanes::broadcast16(static_cast<short>(weight | ((0u - weight) & 0xFFu) << 8));
    }
    Vector operator()(Vector a, Vector b) const {
        if constexpr (swapped) return blend(b, a);
        else return blend(a, b);
    }

private:
    // x + floor((y − x) × weight / 256), for the weight of the operand y.
    Vector blend(Vector y, Vector x) const {
        const Vector low = Lanes::multiplyAddBytes(Lanes::interleaveLow8(y, x), weights_);
        const Vector high = Lanes::multiplyAddBytes(Lanes::interleaveHigh8(y, x), weights_);
        return Lanes::add8(x, Lanes::packSigned16(Lanes::shiftRightSigned16By8(low), Lanes::shiftRightSigned16By8(high)));
    }

    Vector weights_;
};

}  // namespace korvan::KORVAN_KERNEL_TARGET
