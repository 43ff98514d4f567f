// The AVX-512 kernels. The set's table holds, for each operation, the pass of the set that
// measured faster in the pass's first test of its rows: AVX-512's for the short rows of a
// blend of two sources, AVX2's for every other kernel; each hands the other set's pass the
// longer rows where that one measured faster. AVX2's passes are built for AVX2 alone:
// built here, their code would differ, and measured slower.
#define KORVAN_KERNEL_TARGET avx512_target
#include "ops/isa/avx512.h"
#include "ops/all_kernels.h"
#include "ops/kernel_tables.h"

namespace korvan {
namespace avx512_target {

// Hands `narrower` the passes whose rows AVX-512 does not run faster.
template <PassKernel narrower>
struct NarrowerWhereNotFaster {
    static bool takes(const PassPlan& plan) { return !avx512RowsFaster(plan); }
    static void run(const PassPlan& plan, const KernelConstants& constants) { narrower(plan, constants); }
};

// The operation's kernel with its count of sources.
template <template <class> class Kernel, int sources>
using Counted = typename WithSources<Kernel, sources>::template Type<Avx512>;

}  // namespace avx512_target

#define KORVAN_DEFINE_PASS(word, Kernel, ordinal, sources, unit, preparation, function)                            \
    void avx512_passes::word(const PassPlan& plan, const KernelConstants& constants) {                             \
        using Counted = avx512_target::Counted<avx512_target::Kernel, sources>;                                    \
        using Other = std::conditional_t<avx512ShortRowsFaster(sources, Counted::shape.longArithmetic),            \
                                         avx512_target::NarrowerWhereNotFaster<avx2_passes::word>, avx512_target::NoOtherSet>; \
        avx512_target::passOf<avx512_target::WithSources<avx512_target::Kernel, sources>::Type, avx512_target::Avx512, \
                              Other>()(plan, constants);                                                           \
    }
KORVAN_OPERATIONS(KORVAN_DEFINE_PASS)
#undef KORVAN_DEFINE_PASS

KernelTable avx512Kernels() {
    KernelTable table;
#define KORVAN_AVX512_PASS(word, Kernel, ordinal, sources, unit, preparation, function)                       \
    table.word = avx512ShortRowsFaster(sources, avx512_target::Counted<avx512_target::Kernel, sources>::shape.longArithmetic) \
                     ? avx512_passes::word                                                                   \
                     : avx2_passes_beside_avx512::word;
    KORVAN_OPERATIONS(KORVAN_AVX512_PASS)
#undef KORVAN_AVX512_PASS
    table.alignedStoresFrom = avx512_target::alignedStoresOf<avx512_target::Avx512>();
    return table;
}

}  // namespace korvan
