// The kernels of the eight pixel operations for one instruction set, chosen once.
#pragma once

#include "traversal/kernel.h"

namespace korvan {

enum class InstructionSet {
    reference,  // plain scalar code: what every other set must match byte for byte
    mmx,
};

struct KernelTable {
    PassKernel inc, dec, neg, add, sub, mix, abc, msk;
};

// The table of one instruction set.
KernelTable kernelTableFor(InstructionSet set);

}  // namespace korvan
