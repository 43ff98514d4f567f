// The blend of the sets whose registers hold 16-bit lanes of two bytes, written once over
// each set's lane operations.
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

}  // namespace korvan::KORVAN_KERNEL_TARGET
