// Kernels of the operations on one screen: brighten and darken by the colour pattern, invert.
#pragma once

#include "ops/kernel_row.h"

namespace korvan::KORVAN_KERNEL_TARGET {

// d = min(255, d + p), p being the pattern byte at the same place in the 24-byte unit.
template <class Isa>
struct Inc : PatternKernel<Isa, 24> {
    static constexpr KernelShape shape{0, true, WholeBufferUnit::group};
    using PatternKernel<Isa, 24>::PatternKernel;
    template <int position>
    typename Isa::Vector apply(typename Isa::Vector d, typename Isa::Vector, typename Isa::Vector) const {
        return Isa::addSaturated(d, this->pattern[position]);
    }
};

// d = max(0, d − p).
template <class Isa>
struct Dec : PatternKernel<Isa, 24> {
    static constexpr KernelShape shape{0, true, WholeBufferUnit::group};
    using PatternKernel<Isa, 24>::PatternKernel;
    template <int position>
    typename Isa::Vector apply(typename Isa::Vector d, typename Isa::Vector, typename Isa::Vector) const {
        return Isa::subtractSaturated(d, this->pattern[position]);
    }
};

// d = d XOR p, with the pattern's first quadword, all ones, repeated: 255 − d.
template <class Isa>
struct Neg : PatternKernel<Isa, 8> {
    static constexpr KernelShape shape{0, true, WholeBufferUnit::quadword};
    using PatternKernel<Isa, 8>::PatternKernel;
    template <int>
    typename Isa::Vector apply(typename Isa::Vector d, typename Isa::Vector, typename Isa::Vector) const {
        return Isa::bitwiseXor(d, this->pattern[0]);
    }
};

}  // namespace korvan::KORVAN_KERNEL_TARGET
