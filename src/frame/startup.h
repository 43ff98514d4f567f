#pragma once

#include "frame/state.h"

namespace korvan {

// Runs the load-time processor check on a state that is zero everywhere else.
void startUp(KorvanState& state, const Processor& processor);

}  // namespace korvan
