// The kernel tables of the instruction sets, and the choice of one.
#pragma once

#include "core/kernel_table.h"

namespace korvan {

// Each operation's pass in the AVX2 set, by the operation's word, for the wider set to hand
// the passes to where it is not faster.
namespace avx2_passes {
#define KORVAN_DECLARE_PASS(word, Kernel, ordinal, sources, unit, preparation, function) \
    void word(const PassPlan& plan, const KernelConstants& constants);
KORVAN_OPERATIONS(KORVAN_DECLARE_PASS)
#undef KORVAN_DECLARE_PASS
}  // namespace avx2_passes

KernelTable referenceKernels();
KernelTable mmxKernels();
KernelTable sse2Kernels();
KernelTable avx2Kernels();
KernelTable avx512Kernels();

// The table of one instruction set.
inline KernelTable kernelTableFor(InstructionSet set) {
    switch (set) {
        case InstructionSet::reference: return referenceKernels();
        case InstructionSet::sse2: return sse2Kernels();
        case InstructionSet::avx2: return avx2Kernels();
        case InstructionSet::avx512: return avx512Kernels();
        case InstructionSet::mmx: break;
    }
    return mmxKernels();
}

}  // namespace korvan
