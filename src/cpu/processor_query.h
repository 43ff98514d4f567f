#pragma once

#include "core/state.h"

namespace korvan {

// Fills the caller's five-integer info array and, when given, its 16-byte vendor buffer.
OpResult queryProcessor(const KorvanState& state, int32_t* info, unsigned char* vendor);

}  // namespace korvan
