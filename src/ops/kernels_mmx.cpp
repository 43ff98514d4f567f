// The MMX kernels.
#define KORVAN_KERNEL_TARGET mmx_target
#include "ops/isa/mmx.h"
#include "ops/set_table.h"

namespace korvan {

KernelTable mmxKernels() { return mmx_target::kernelsOf<mmx_target::Mmx>(); }

}  // namespace korvan
