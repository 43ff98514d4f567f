// Kernel of the masked merge.
#pragma once

#include "ops/kernel_row.h"

namespace korvan {

// d = min(255, max(0, d − m) + (m AND p)), p from the picture and m from the mask.
// m AND p is at most m, and max(0, d − m) + m = max(d, m), so the addition never saturates.
template <class Vector>
struct Msk : StatelessKernel<Vector> {
    static constexpr KernelShape shape{2, true, WholeBufferUnit::quadword};
    using StatelessKernel<Vector>::StatelessKernel;
    template <int>
    Vector apply(Vector d, Vector p, Vector m) const { return addSaturated(subtractSaturated(d, m), bitwiseAnd(m, p)); }
};

}  // namespace korvan
