// Kernels of saturating screen arithmetic: the source added to or subtracted from the destination.
#pragma once

#include "ops/pass_driver.h"

namespace korvan::KORVAN_KERNEL_TARGET {

// d = min(255, d + s).
template <class Isa>
struct Add : StatelessKernel {
    static constexpr KernelShape shape{true, 0, false, longRowVectorsPerStep.add};
    using StatelessKernel::StatelessKernel;
    using Vector = typename Isa::Vector;
    Vector apply(Vector d, Vector s, Vector, Vector) const { return Isa::addSaturated(d, s); }
};

// d = max(0, d − s).
template <class Isa>
struct Sub : StatelessKernel {
    static constexpr KernelShape shape{true, 0, false, longRowVectorsPerStep.sub};
    using StatelessKernel::StatelessKernel;
    using Vector = typename Isa::Vector;
    Vector apply(Vector d, Vector s, Vector, Vector) const { return Isa::subtractSaturated(d, s); }
};

}  // namespace korvan::KORVAN_KERNEL_TARGET
