#pragma once

#include "frame/state.h"

namespace korvan {

// Runs the load-time processor check on a state that is zero everywhere else.
void startUp(KorvanState& state, const Processor& processor);

// Replaces the kernels that start-up chose, so that tests can run another instruction set.
inline void forceInstructionSet(KorvanState& state, InstructionSet set) { state.kernels = kernelTableFor(set); }

}  // namespace korvan
