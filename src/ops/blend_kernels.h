// Kernels of the weighted blends, which share one blend (see Blender).
#pragma once

#include "ops/kernel_row.h"

namespace korvan {

// The two weights, broadcast once per call.
template <class Vector>
struct BlendKernel {
    using VectorType = Vector;
    explicit BlendKernel(const KernelConstants& c) : blend(c.firstWeight, c.secondWeight) {}
    Blender<Vector> blend;
};

// The source, weight rate, blended into the destination, weight 256 − rate.
template <class Vector>
struct Mix : BlendKernel<Vector> {
    static constexpr KernelShape shape{1, true, WholeBufferUnit::quadword};
    using BlendKernel<Vector>::BlendKernel;
    template <int>
    Vector apply(Vector d, Vector s, Vector) const { return this->blend(s, d); }
};

// Slot A, weight rate, blended with slot B; the destination is only written.
template <class Vector>
struct Abc : BlendKernel<Vector> {
    static constexpr KernelShape shape{2, false, WholeBufferUnit::quadword};
    using BlendKernel<Vector>::BlendKernel;
    template <int>
    Vector apply(Vector, Vector a, Vector b) const { return this->blend(a, b); }
};

}  // namespace korvan
