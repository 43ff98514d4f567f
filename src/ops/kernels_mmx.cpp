// The MMX kernels.
#define KORVAN_KERNEL_TARGET mmx_target
#include "ops/isa/mmx.h"
#include "ops/all_kernels.h"

namespace korvan {

KernelTable mmxKernels() { return mmx_target::kernelsOf<mmx_target::Mmx>(); }

}  // namespace korvan
