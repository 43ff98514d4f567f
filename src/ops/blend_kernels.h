// Kernels of the weighted blends. Per byte, with r and c the two weights taken modulo 2^16:
//
//   result = ((a × r) mod 2^16 + (b × c) mod 2^16) mod 2^16, shifted right by 8.
//
// For a rate from 0 to 256, r + c = 256 and neither term passes 255 × 256, so this is
// floor((a × rate + b × (256 − rate)) / 256). Other rates wrap in the 16-bit lanes of the
// multiply and add; the shifted result is at most 255, so packing never saturates.
#pragma once

#include "ops/kernel_row.h"

namespace korvan::KORVAN_KERNEL_TARGET {

// The two weights, broadcast once per call.
template <class Isa>
struct BlendKernel {
    explicit BlendKernel(const KernelConstants& c) : blend(c.firstWeight, c.secondWeight) {}
    typename Isa::Blender blend;
};

// The source, weight rate, blended into the destination, weight 256 − rate.
template <class Isa>
struct Mix : BlendKernel<Isa> {
    static constexpr KernelShape shape{true, 0, true};
    using BlendKernel<Isa>::BlendKernel;
    using Vector = typename Isa::Vector;
    Vector apply(Vector d, Vector s, Vector, Vector) const { return this->blend(s, d); }
};

// Slot A, weight rate, blended with slot B; the destination is only written.
template <class Isa>
struct Abc : BlendKernel<Isa> {
    static constexpr KernelShape shape{false, 0, true};
    using BlendKernel<Isa>::BlendKernel;
    using Vector = typename Isa::Vector;
    Vector apply(Vector, Vector a, Vector b, Vector) const { return this->blend(a, b); }
};

}  // namespace korvan::KORVAN_KERNEL_TARGET
