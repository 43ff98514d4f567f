// The AVX-512 kernels, each beside its AVX2 pass for the passes where 64-byte vectors
// measured slower.
#define KORVAN_KERNEL_TARGET avx512_target
#include "ops/isa/avx512.h"
#include "ops/all_kernels.h"
#include "ops/kernel_tables.h"

namespace korvan {
namespace avx512_target {

// The AVX-512 pass, a function of its own, so that the choice below needs no stack frame.
template <template <class> class Kernel>
[[gnu::noinline]] void widePass(const PassPlan& plan, const KernelConstants& constants) {
    passOf<Kernel, Avx512>()(plan, constants);
}

// The AVX-512 pass where it measured faster, elsewhere the AVX2 one, built for AVX2 alone:
// built here, its code would differ, and measured slower.
template <template <class> class Kernel, PassKernel elsewhere>
void fasterPass(const PassPlan& plan, const KernelConstants& constants) {
    if (!Avx512::measuredFaster<Kernel<Avx512>>(plan)) return elsewhere(plan, constants);
    widePass<Kernel>(plan, constants);
}

}  // namespace avx512_target

KernelTable avx512Kernels() {
    KernelTable table;
#define KORVAN_AVX512_PASS(word, Kernel, ordinal, sources, unit, preparation, function)                 \
    table.word = avx512_target::fasterPass<avx512_target::WithSources<avx512_target::Kernel, sources>::Type, \
                                           avx2_passes::word>;
    KORVAN_OPERATIONS(KORVAN_AVX512_PASS)
#undef KORVAN_AVX512_PASS
    table.alignedStoresFrom = avx512_target::alignedStoresOf<avx512_target::Avx512>();
    return table;
}

}  // namespace korvan
