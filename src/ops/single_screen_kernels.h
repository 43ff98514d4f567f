// Kernels of the operations on one screen: brighten and darken by the colour pattern, invert.
#pragma once

#include "ops/kernel_row.h"

namespace korvan {

// The colour pattern, read quadword by quadword from memory.
template <class Vector>
struct PatternKernel {
    using VectorType = Vector;
    explicit PatternKernel(const KernelConstants& c) : pattern(c.pattern) {}
    Vector patternQuadword(int position) const { return loadQuadword<Vector>(pattern + 8 * position); }
    const unsigned char* pattern;
};

// d = min(255, d + p), p being the pattern byte at the same place in the 24-byte unit.
template <class Vector>
struct Inc : PatternKernel<Vector> {
    static constexpr KernelShape shape{0, true, WholeBufferUnit::group};
    using PatternKernel<Vector>::PatternKernel;
    template <int position>
    Vector apply(Vector d, Vector, Vector) const { return addSaturated(d, this->patternQuadword(position)); }
};

// d = max(0, d − p).
template <class Vector>
struct Dec : PatternKernel<Vector> {
    static constexpr KernelShape shape{0, true, WholeBufferUnit::group};
    using PatternKernel<Vector>::PatternKernel;
    template <int position>
    Vector apply(Vector d, Vector, Vector) const { return subtractSaturated(d, this->patternQuadword(position)); }
};

// d = d XOR p, against the first pattern quadword, all ones: 255 − d.
template <class Vector>
struct Neg : PatternKernel<Vector> {
    static constexpr KernelShape shape{0, true, WholeBufferUnit::quadword};
    using PatternKernel<Vector>::PatternKernel;
    template <int>
    Vector apply(Vector d, Vector, Vector) const { return bitwiseXor(d, this->patternQuadword(0)); }
};

}  // namespace korvan
