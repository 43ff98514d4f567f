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

// One pass kernel for each operation, named by its word: the passes of one set.
struct KernelTable : PerOperation<PassKernel> {};

// An operation's passes, from which the choice of each pass takes one.
struct OperationPasses {
    PassKernel kernel;  // of the set that start-up chose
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
