// SSE2: the 16-byte registers, two quadwords a register.
#pragma once

#include "ops/isa/vector16.h"

namespace korvan::KORVAN_KERNEL_TARGET {

using Sse2 = Vector16;

}  // namespace korvan::KORVAN_KERNEL_TARGET
