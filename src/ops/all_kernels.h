// Every kernel, and the table of one set's kernels. Each kernel file defines a namespace
// KORVAN_KERNEL_TARGET of its own and includes its sets' operations before this file, so
// that code built for one instruction set never stands in for another's.
#pragma once

#include "ops/arithmetic_kernels.h"
#include "ops/blend_kernels.h"
#include "ops/kernel_tables.h"
#include "ops/mask_kernels.h"
#include "ops/single_screen_kernels.h"

namespace korvan::KORVAN_KERNEL_TARGET {

// A kernel with the count of sources that its row in the operation list gives it.
template <template <class> class Kernel, int sourceCount>
struct WithSources {
    template <class Isa>
    struct Type : Kernel<Isa> {
        using Base = Kernel<Isa>;
        using Base::Base;
        static constexpr int sources = sourceCount;
    };
};

// The row length from which each of one set's kernels aligns its stores, 0 in the sets
// that walk rows by quadwords.
template <class Isa>
PerOperation<uint32_t> alignedStoresOf() {
    PerOperation<uint32_t> from;
#define KORVAN_ALIGNED_STORES_OF(word, Kernel, ordinal, sources, unit, preparation, function) \
    from.word = Isa::bytes == 8 ? 0 : Kernel<Isa>::shape.alignedStoresFrom;
    KORVAN_OPERATIONS(KORVAN_ALIGNED_STORES_OF)
#undef KORVAN_ALIGNED_STORES_OF
    return from;
}

// The table of one set: each operation's kernel, in the pass of that set's driver.
template <class Isa>
KernelTable kernelsOf() {
    KernelTable table;
#define KORVAN_KERNEL_OF(word, Kernel, ordinal, sources, unit, preparation, function) \
    table.word = passOf<WithSources<Kernel, sources>::template Type, Isa>();
    KORVAN_OPERATIONS(KORVAN_KERNEL_OF)
#undef KORVAN_KERNEL_OF
    table.alignedStoresFrom = alignedStoresOf<Isa>();
    return table;
}

}  // namespace korvan::KORVAN_KERNEL_TARGET
