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
};

// The set's name in lower case, as test names, the benchmarks and their files give it.
constexpr const char* instructionSetName(InstructionSet set) {
    switch (set) {
        case InstructionSet::reference: return "reference";
        case InstructionSet::mmx: return "mmx";
        case InstructionSet::sse2: return "sse2";
        case InstructionSet::avx2: return "avx2";
    }
    return "unknown";
}

// The shortest rows of a pass whose destination stores the wider sets align to the vector:
// below it the extra first vector costs more than aligned stores save. Each kernel may
// raise it for itself (KernelShape::alignedStoresFrom).
constexpr uint32_t alignedRowsFrom = 256;

// One value for each operation, named by its word.
template <class Value>
struct PerOperation {
#define KORVAN_OPERATION_FIELD(word, Kernel, ordinal, sources, unit, preparation, function) Value word;
    KORVAN_OPERATIONS(KORVAN_OPERATION_FIELD)
#undef KORVAN_OPERATION_FIELD
};

// One pass kernel for each operation, named by its word, and the row length from which
// each kernel aligns its destination stores (0 in the sets that walk rows by quadwords),
// which the kernel holds as a constant and the table shows to tests.
struct KernelTable : PerOperation<PassKernel> {
    PerOperation<uint32_t> alignedStoresFrom;
};

}  // namespace korvan
