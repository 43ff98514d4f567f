// The instruction sets, and the table of one set's kernels of the pixel operations, chosen once.
#pragma once

#include "core/kernel.h"
#include "core/operation_list.h"

namespace korvan {

enum class InstructionSet {
    reference,  // plain scalar code: what every other set must match byte for byte
    mmx,
    sse2,
    avx2,
    avx512,  // F and BW, beside AVX2's kernels where those measured faster
};

// Rows of a pass at or above this many bytes have their destination stores aligned to the
// vector by the wider sets: below it the extra first vector costs more than aligned stores save.
constexpr uint32_t alignedRowsFrom = 256;

// One pass kernel for each operation, named by its word.
struct KernelTable {
#define KORVAN_KERNEL_FIELD(word, Kernel, ordinal, sources, unit, preparation, function) PassKernel word;
    KORVAN_OPERATIONS(KORVAN_KERNEL_FIELD)
#undef KORVAN_KERNEL_FIELD
};

}  // namespace korvan
