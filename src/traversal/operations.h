// The pixel operations, each its arguments, its preparation and its kernel in the frame.
#pragma once

#include "core/operation_list.h"
#include "core/state.h"

namespace korvan {

// Runs one operation of the list on a destination; a, b and c are the export's last three
// arguments, which the operation reads as its row in the list says.
#define KORVAN_DECLARE_OPERATION(word, Kernel, ordinal, sources, unit, preparation, function) \
    OpResult function(KorvanState& state, const HostScreen* destination, int32_t a = 0, int32_t b = 0, int32_t c = 0);
KORVAN_OPERATIONS(KORVAN_DECLARE_OPERATION)
#undef KORVAN_DECLARE_OPERATION

}  // namespace korvan
