// The SSE2 kernels.
#define KORVAN_KERNEL_TARGET sse2_target
#include "ops/isa/sse2.h"
#include "ops/set_table.h"

namespace korvan {

KernelTable sse2Kernels() { return sse2_target::kernelsOf<sse2_target::Sse2>(); }

}  // namespace korvan
