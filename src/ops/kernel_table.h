// The kernels of the eight pixel operations for one instruction set, chosen once.
#pragma once

#include "traversal/kernel.h"

namespace korvan {

enum class InstructionSet {
    reference,  // plain scalar code: what every other set must match byte for byte
    mmx,
    sse2,
    avx2,
};

// Rows of a pass at or above this many bytes have their destination stores aligned to the
// vector by the wider sets: below it the extra first vector costs more than aligned stores save.
constexpr uint32_t alignedRowsFrom = 256;

struct KernelTable {
    PassKernel inc, dec, neg, add, sub, mix, abc, msk;
};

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
