// The AVX2 kernels' rows in each of their two forms, a pass each, for korvan-tuning: the
// driver's own row functions, built here in a kernel namespace of this program's.
#define KORVAN_KERNEL_TARGET tuning_avx2
#include "ops/isa/avx2.h"
#include "ops/set_table.h"
#include "tuning.h"

namespace {

using namespace korvan;
using namespace korvan::tuning_avx2;

// Runs every row of the plan in one form, with the state guard of a pass.
template <template <class> class Kernel, bool aligned>
void rowsIn(const PassPlan& plan, const KernelConstants& constants) {
    const PassStateGuard<Avx2::clearsUpperState> guard;
    if constexpr (aligned) {
        longRows<Stores::cached, Kernel, Avx2>(plan, constants);
    } else {
        switch (plan.quadwordsPerRow % 4) {
            case 0: return shortRows<Kernel, Avx2, 0>(plan, constants);
            case 1: return shortRows<Kernel, Avx2, 8>(plan, constants);
            case 2: return shortRows<Kernel, Avx2, 16>(plan, constants);
            default: return shortRows<Kernel, Avx2, 24>(plan, constants);
        }
    }
}

}  // namespace

namespace korvan_tuning {

const RowForms avx2RowForms[8] = {
#define KORVAN_TUNING_FORMS(word, Kernel, ordinal, sources, unit, preparation, function) \
    {#word, &rowsIn<WithSources<Kernel, sources>::Type, false>, &rowsIn<WithSources<Kernel, sources>::Type, true>},
    KORVAN_OPERATIONS(KORVAN_TUNING_FORMS)
#undef KORVAN_TUNING_FORMS
};

}  // namespace korvan_tuning
