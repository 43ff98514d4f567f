// The AVX2 kernels, each operation's pass a function of its own: the AVX2 set's, and the
// same handing AVX-512's pass the passes where that set measured faster.
#define KORVAN_KERNEL_TARGET avx2_target
#include "ops/isa/avx2.h"
#include "ops/all_kernels.h"
#include "ops/kernel_tables.h"

namespace korvan {
namespace avx2_target {

// Hands `wider` the passes whose rows AVX-512 runs faster.
template <PassKernel wider>
struct WiderWhereFaster {
    // With rows of 512 quadwords, 4096 bytes, a pass of up to 256 rows is handed over and one of
    // 257 stays here; at 8192 bytes the limit is 128 rows.
    static bool takes(const PassPlan& plan) { return avx512RowsFaster(plan); }
    static void run(const PassPlan& plan, const KernelConstants& constants) { wider(plan, constants); }
};

}  // namespace avx2_target

// Defines two passes for each operation, both from the same kernel and source count. The second
// also names the AVX-512 pass of the same word, so a hand-over never changes the operation. No
// pass can bounce between the sets: an AVX-512 pass that hands work back calls the one in
// avx2_passes, which names no other set.
#define KORVAN_DEFINE_PASS(word, Kernel, ordinal, sources, unit, preparation, function)                       \
    namespace avx2_passes {                                                                                   \
    void word(const PassPlan& plan, const KernelConstants& constants) {                                       \
        avx2_target::passOf<avx2_target::WithSources<avx2_target::Kernel, sources>::Type, avx2_target::Avx2>()(   \
            plan, constants);                                                                                 \
    }                                                                                                         \
    }                                                                                                         \
    namespace avx2_passes_beside_avx512 {                                                                     \
    void word(const PassPlan& plan, const KernelConstants& constants) {                                       \
        avx2_target::passOf<avx2_target::WithSources<avx2_target::Kernel, sources>::Type, avx2_target::Avx2,      \
                            avx2_target::WiderWhereFaster<avx512_passes::word>>()(plan, constants);            \
    }                                                                                                         \
    }
KORVAN_OPERATIONS(KORVAN_DEFINE_PASS)
#undef KORVAN_DEFINE_PASS

KernelTable avx2Kernels() {
    KernelTable table;
// The word names both the field and the function, so the two cannot be mismatched. The passes come
// from avx2_passes because those beside AVX-512 can call code that a processor with AVX2 alone
// cannot run.
#define KORVAN_AVX2_PASS(word, Kernel, ordinal, sources, unit, preparation, function) table.word = avx2_passes::word;
    KORVAN_OPERATIONS(KORVAN_AVX2_PASS)
#undef KORVAN_AVX2_PASS
    table.alignedStoresFrom = avx2_target::alignedStoresOf<avx2_target::Avx2>();
    return table;
}

}  // namespace korvan
