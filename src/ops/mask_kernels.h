// Kernel of the masked merge.
#pragma once

#include "ops/pass_driver.h"

namespace korvan::KORVAN_KERNEL_TARGET {

// d = min(255, max(0, d − m) + (m AND p)), p from the picture and m from the mask.
// m AND p is at most m, and max(0, d − m) + m = max(d, m), so the addition never saturates.
template <class Isa>
struct Msk : StatelessKernel {
    static constexpr KernelShape shape{true, 0, false, longRowVectorsPerStep.msk};
    using StatelessKernel::StatelessKernel;
    using Vector = typename Isa::Vector;
    Vector apply(Vector d, Vector p, Vector m, Vector) const {
        return Isa::addSaturated(Isa::subtractSaturated(d, m), Isa::bitwiseAnd(m, p));
    }
};

}  // namespace korvan::KORVAN_KERNEL_TARGET
