// Kernels of the operations on one screen: brighten and darken by the colour pattern, invert.
#pragma once

#include "ops/pass_driver.h"

namespace korvan::KORVAN_KERNEL_TARGET {

// d = min(255, d + p), p being the pattern byte at the same place in the 24-byte unit.
template <class Isa>
struct Inc : StatelessKernel {
    static constexpr KernelShape shape{true, 24, false, longRowVectorsPerStep.inc};
    using StatelessKernel::StatelessKernel;
    using Vector = typename Isa::Vector;
    Vector apply(Vector d, Vector, Vector, Vector p) const { return Isa::addSaturated(d, p); }
};

// d = max(0, d − p).
template <class Isa>
struct Dec : StatelessKernel {
    static constexpr KernelShape shape{true, 24, false, longRowVectorsPerStep.dec};
    using StatelessKernel::StatelessKernel;
    using Vector = typename Isa::Vector;
    Vector apply(Vector d, Vector, Vector, Vector p) const { return Isa::subtractSaturated(d, p); }
};

// d = d XOR p, with the pattern's first quadword, all ones, repeated: 255 − d.
template <class Isa>
struct Neg : StatelessKernel {
    static constexpr KernelShape shape{true, 8, false, longRowVectorsPerStep.neg};
    using StatelessKernel::StatelessKernel;
    using Vector = typename Isa::Vector;
    Vector apply(Vector d, Vector, Vector, Vector p) const { return Isa::bitwiseXor(d, p); }
};

}  // namespace korvan::KORVAN_KERNEL_TARGET
