// The AVX2 kernels.
#define KORVAN_KERNEL_TARGET avx2_target
#include "ops/isa/avx2.h"
#include "ops/set_table.h"

namespace korvan {

KernelTable avx2Kernels() { return avx2_target::kernelsOf<avx2_target::Avx2>(); }

}  // namespace korvan
