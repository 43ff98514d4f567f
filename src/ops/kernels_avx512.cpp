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

// True when this set, not AVX2, runs the short rows of `Kernel` with `sources` sources.
template <template <class> class Kernel, int sources>
constexpr bool runsShortRows() {
    return avx512ShortRowsFaster(sources, WithSources<Kernel, sources>::template Type<Avx512>::shape.longArithmetic);
}

}  // namespace avx512_target

// Each pass hands AVX2's the passes that it does not run faster, where the table holds it
// for short rows; reached from AVX2's pass otherwise, it runs every pass it is given.
#define KORVAN_DEFINE_PASS(word, Kernel, ordinal, sources, unit, preparation, function)                         \
    void avx512_passes::word(const PassPlan& plan, const KernelConstants& constants) {                          \
        using Other = std::conditional_t<avx512_target::runsShortRows<avx512_target::Kernel, sources>(),          \
                                         avx512_target::NarrowerWhereNotFaster<avx2_passes::word>,               \
                                         avx512_target::NoOtherSet>;                                             \
        avx512_target::passOf<avx512_target::WithSources<avx512_target::Kernel, sources>::Type, avx512_target::Avx512, \
                              Other>()(plan, constants);                                                        \
    }
KORVAN_OPERATIONS(KORVAN_DEFINE_PASS)
#undef KORVAN_DEFINE_PASS

KernelTable avx512Kernels() {
    KernelTable table;
#define KORVAN_AVX512_PASS(word, Kernel, ordinal, sources, unit, preparation, function)            \
    table.word = avx512_target::runsShortRows<avx512_target::Kernel, sources>() ? avx512_passes::word \
                                                                               : avx2_passes_beside_avx512::word;
    KORVAN_OPERATIONS(KORVAN_AVX512_PASS)
#undef KORVAN_AVX512_PASS
    table.alignedStoresFrom = avx512_target::alignedStoresOf<avx512_target::Avx512>();
    return table;
}

}  // namespace korvan
