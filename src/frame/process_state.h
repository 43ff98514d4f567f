#pragma once

#include "core/state.h"

namespace korvan {

// The state that the exports work on: zero at load, filled in by start-up.
extern KorvanState processState;

}  // namespace korvan
