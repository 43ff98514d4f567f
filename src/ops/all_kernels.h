// Every kernel, and the table of one set's kernels. Each kernel file defines a namespace
// KORVAN_KERNEL_TARGET of its own and includes its sets' operations before this file, so
// that code built for one instruction set never stands in for another's.
#pragma once

#include "ops/arithmetic_kernels.h"
#include "ops/blend_kernels.h"
#include "ops/mask_kernels.h"
#include "ops/single_screen_kernels.h"

namespace korvan::KORVAN_KERNEL_TARGET {

template <class Isa>
KernelTable kernelsOf() {
    return {kernelPass<Inc, Isa>, kernelPass<Dec, Isa>, kernelPass<Neg, Isa>, kernelPass<Add, Isa>,
            kernelPass<Sub, Isa>, kernelPass<Mix, Isa>, kernelPass<Abc, Isa>, kernelPass<Msk, Isa>};
}

}  // namespace korvan::KORVAN_KERNEL_TARGET
