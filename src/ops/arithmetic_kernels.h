// Kernels of saturating screen arithmetic: the source added to or subtracted from the destination.
#pragma once

#include "ops/kernel_row.h"

namespace korvan {

// d = min(255, d + s).
template <class Vector>
struct Add : StatelessKernel<Vector> {
    static constexpr KernelShape shape{1, true, WholeBufferUnit::quadword};
    using StatelessKernel<Vector>::StatelessKernel;
    template <int>
    Vector apply(Vector d, Vector s, Vector) const { return addSaturated(d, s); }
};

// d = max(0, d − s).
template <class Vector>
struct Sub : StatelessKernel<Vector> {
    static constexpr KernelShape shape{1, true, WholeBufferUnit::quadword};
    using StatelessKernel<Vector>::StatelessKernel;
    template <int>
    Vector apply(Vector d, Vector s, Vector) const { return subtractSaturated(d, s); }
};

}  // namespace korvan
