#pragma once

#include "core/state.h"

namespace korvan {

// Runs the load-time processor check on a state that is zero everywhere else.
void startUp(KorvanState& state, const Processor& processor);

// The widest instruction set that the processor has and the system saves the registers of.
InstructionSet fastestInstructionSet(const Processor& processor, const CpuFlags& flags);

// Replaces the kernels that start-up chose, so that tests can run another instruction set.
void forceInstructionSet(KorvanState& state, InstructionSet set);

}  // namespace korvan
