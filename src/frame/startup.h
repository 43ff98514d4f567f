#pragma once

#include "core/state.h"
#include "ops/pass_choice.h"

namespace korvan {

// Runs the load-time processor check on a state that is zero everywhere else, and fills
// what the choice of each pass reads.
void startUp(KorvanState& state, const Processor& processor);

// Replaces the passes that start-up chose, so that tests and the benchmark can run another
// instruction set. Only the core library has it, not the DLL.
void forceInstructionSet(KorvanState& state, InstructionSet set);

}  // namespace korvan
