// The AVX2 kernels, each operation's pass a function of its own, which the AVX-512 set hands
// the passes to where it is not faster.
#define KORVAN_KERNEL_TARGET avx2_target
#include "ops/isa/avx2.h"
#include "ops/all_kernels.h"
#include "ops/kernel_tables.h"

namespace korvan {

namespace avx2_passes {
#define KORVAN_DEFINE_PASS(word, Kernel, ordinal, sources, unit, preparation, function)                     \
    void word(const PassPlan& plan, const KernelConstants& constants) {                                     \
        avx2_target::passOf<avx2_target::WithSources<avx2_target::Kernel, sources>::Type, avx2_target::Avx2>()( \
            plan, constants);                                                                               \
    }
KORVAN_OPERATIONS(KORVAN_DEFINE_PASS)
#undef KORVAN_DEFINE_PASS
}  // namespace avx2_passes

KernelTable avx2Kernels() {
    KernelTable table;
#define KORVAN_AVX2_PASS(word, Kernel, ordinal, sources, unit, preparation, function) table.word = avx2_passes::word;
    KORVAN_OPERATIONS(KORVAN_AVX2_PASS)
#undef KORVAN_AVX2_PASS
    table.alignedStoresFrom = avx2_target::alignedStoresOf<avx2_target::Avx2>();
    return table;
}

}  // namespace korvan
