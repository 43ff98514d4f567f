#include "traversal/operations.h"

#include "traversal/operation_calls.h"

namespace korvan {

// Each operation of the list, out of line for callers of the core.
#define KORVAN_DEFINE_OPERATION(word, Kernel, ordinal, sources, unit, preparation, function)            \
    OpResult function(KorvanState& state, const HostScreen* destination, int32_t a, int32_t b, int32_t c) { \
        return operation_calls::function(state, destination, a, b, c);                                   \
    }
KORVAN_OPERATIONS(KORVAN_DEFINE_OPERATION)
#undef KORVAN_DEFINE_OPERATION

}  // namespace korvan
