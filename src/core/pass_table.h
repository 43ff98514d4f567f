// The table of one pass kernel for each operation, and what the state holds of each
// operation's passes once start-up has chosen an instruction set.
#pragma once

#include "core/kernel.h"
#include "core/operation_list.h"

namespace korvan {

// One value for each operation, named by its word.
template <class Value>
struct PerOperation {
#define KORVAN_OPERATION_FIELD(word, Kernel, ordinal, sources, unit, preparation, function) Value word;
    KORVAN_OPERATIONS(KORVAN_OPERATION_FIELD)
#undef KORVAN_OPERATION_FIELD
};

// The passes of one kernel in one set, one for each way in which a pass stores its rows,
// so that a pass branches on none of them: rows shorter than one vector, one for each
// count of quadwords (1 to 3); in whole vectors from each row's start, one for each count
// of quadwords (0 to 3) that a row's whole vectors leave over; aligned; and aligned past
// the cache. A set whose rows have one form has the same pass in every field.
constexpr int tailCounts = 4;
struct KernelPasses {
    PassKernel tailAlone[tailCounts];
    PassKernel fromRowStart[tailCounts];
    PassKernel aligned;
    PassKernel streaming;
};

// The same pass for every way of storing rows.
constexpr KernelPasses everyWay(PassKernel pass) {
    return {{pass, pass, pass, pass}, {pass, pass, pass, pass}, pass, pass};
}

// Each operation's passes, named by its word: the passes of one set.
struct KernelTable : PerOperation<KernelPasses> {};

// An operation's passes, from which the choice of each pass takes one.
struct OperationPasses {
    KernelPasses kernels;  // of the set that start-up chose
    // Reads each quadword's operands just before it stores it, for a pass whose sources
    // overlap its destination otherwise than byte for byte.
    PassKernel inOrderKernel;
    // Row bytes from which `kernel` aligns its stores: in a pass whose destination starts on
    // a boundary of the set's vector, and in one whose destination starts off it.
    uint32_t alignedStoresFrom, alignedStoresFromOffVector;
    uint32_t vectorBytes;  // the width of the set's vectors, to which the destination aligns
};

struct PassTable : PerOperation<OperationPasses> {};

}  // namespace korvan
