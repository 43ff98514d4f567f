/*
 * Maps an instruction set to a table of eight kernel passes, built from one template over the
 * quadword type.
 */
#include "ops/kernel_table.h"

#include "ops/arithmetic_kernels.h"
#include "ops/blend_kernels.h"
#include "ops/mask_kernels.h"
#include "ops/single_screen_kernels.h"

namespace korvan {
namespace {

template <class Vector>
KernelTable tableOf() {
    // The order must match KernelTable's fields: they share one type, so a swap still compiles.
    return {kernelPass<Inc<Vector>>, kernelPass<Dec<Vector>>, kernelPass<Neg<Vector>>, kernelPass<Add<Vector>>,
            kernelPass<Sub<Vector>>, kernelPass<Mix<Vector>>, kernelPass<Abc<Vector>>, kernelPass<Msk<Vector>>};
}

}  // namespace

KernelTable kernelTableFor(InstructionSet set) {
    return set == InstructionSet::reference ? tableOf<Quad>() : tableOf<__m64>();
}

}  // namespace korvan
