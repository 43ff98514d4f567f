// The MMX kernels and their scalar reference.
#define KORVAN_KERNEL_TARGET mmx_target
#include "ops/isa/mmx.h"
#include "ops/isa/scalar.h"
#include "ops/all_kernels.h"

namespace korvan {

KernelTable referenceKernels() { return mmx_target::kernelsOf<mmx_target::Scalar>(); }
KernelTable mmxKernels() { return mmx_target::kernelsOf<mmx_target::Mmx>(); }

}  // namespace korvan
