// The kernel tables of the instruction sets, and the choice of one.
#pragma once

#include "core/kernel_table.h"

namespace korvan {

KernelTable referenceKernels();
KernelTable mmxKernels();
KernelTable sse2Kernels();
KernelTable avx2Kernels();

// The table of one instruction set.
inline KernelTable kernelTableFor(InstructionSet set) {
    switch (set) {
        case InstructionSet::reference: return referenceKernels();
        case InstructionSet::sse2: return sse2Kernels();
        case InstructionSet::avx2: return avx2Kernels();
        case InstructionSet::mmx: break;
    }
    return mmxKernels();
}

}  // namespace korvan
