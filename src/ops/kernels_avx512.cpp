// The AVX-512 kernels.
#define KORVAN_KERNEL_TARGET avx512_target
#include "ops/isa/avx512.h"
#include "ops/all_kernels.h"
#include "ops/kernel_tables.h"

namespace korvan {

KernelTable avx512Kernels() { return avx512_target::kernelsOf<avx512_target::Avx512>(); }

}  // namespace korvan
