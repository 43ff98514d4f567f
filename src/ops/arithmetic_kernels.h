// Kernels of saturating screen arithmetic: the source added to or subtracted from the destination.
#pragma once

#include "ops/kernel_row.h"

namespace korvan::KORVAN_KERNEL_TARGET {

// d = min(255, d + s).
template <class Isa>
struct Add : StatelessKernel<Isa> {
    static constexpr KernelShape shape{1, true, WholeBufferUnit::quadword};
    using StatelessKernel<Isa>::StatelessKernel;
    template <int>
    typename Isa::Vector apply(typename Isa::Vector d, typename Isa::Vector s, typename Isa::Vector) const {
        return Isa::addSaturated(d, s);
    }
};

// d = max(0, d − s).
template <class Isa>
struct Sub : StatelessKernel<Isa> {
    static constexpr KernelShape shape{1, true, WholeBufferUnit::quadword};
    using StatelessKernel<Isa>::StatelessKernel;
    template <int>
    typename Isa::Vector apply(typename Isa::Vector d, typename Isa::Vector s, typename Isa::Vector) const {
        return Isa::subtractSaturated(d, s);
    }
};

}  // namespace korvan::KORVAN_KERNEL_TARGET
