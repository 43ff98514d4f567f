// Every kernel, and the table of one set's kernels. Each kernel file defines a namespace
// KORVAN_KERNEL_TARGET of its own and includes its sets' operations before this file, so
// that code built for one instruction set never stands in for another's.
#pragma once

#include <type_traits>

#include "ops/arithmetic_kernels.h"
#include "ops/blend_kernels.h"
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

// The pass of any kernel that stores its rows one way: a blend's in its call's form, any
// other's as it is.
template <template <class> class Kernel, class Isa, RowStores stores, uint32_t tailBytes, bool tailAlone = false>
constexpr PassKernel passOf() {
    if constexpr (std::is_base_of_v<BlendKernel<Isa>, Kernel<Isa>> && Isa::averagesBytes)
        return blendPass<Kernel, Isa, stores, tailBytes, tailAlone>;
    else
        return kernelPass<Kernel, Isa, stores, tailBytes, tailAlone>;
}

// The pass of rows from their start of `quadwords` each, below 4: the tail alone where they
// are shorter than a vector, otherwise the set's rows of whole vectors and a tail. Rows of
// whole vectors and a tail take only their tail's length from `quadwords`.
template <template <class> class Kernel, class Isa, uint32_t quadwords, bool tailAlone>
constexpr PassKernel rowStartPassOf() {
    constexpr uint32_t bytes = 8 * quadwords;
    if constexpr (tailAlone && bytes != 0 && bytes < Isa::bytes)
        return passOf<Kernel, Isa, RowStores::fromRowStart, bytes, true>();
    else
        return passOf<Kernel, Isa, RowStores::fromRowStart, bytes % Isa::bytes>();
}

// The passes of a kernel for every way of storing rows. The 8-byte sets have one way, and
// a kernel that reads its destination stores a streaming pass's rows as an aligned one's;
// each other way is a pass of its own. Entries that no row of the set can choose take a
// pass that would store the same rows.
template <template <class> class Kernel, class Isa>
constexpr KernelPasses passesOf() {
    constexpr RowStores aligned = RowStores::aligned, streaming = RowStores::streaming;
    if constexpr (Isa::bytes == 8) {
        return everyWay(passOf<Kernel, Isa, RowStores::fromRowStart, 0>());
    } else {
        constexpr RowStores streamingStores = Kernel<Isa>::shape.readsDestination ? aligned : streaming;
        return {{rowStartPassOf<Kernel, Isa, 0, true>(), rowStartPassOf<Kernel, Isa, 1, true>(),
                 rowStartPassOf<Kernel, Isa, 2, true>(), rowStartPassOf<Kernel, Isa, 3, true>()},
                {rowStartPassOf<Kernel, Isa, 0, false>(), rowStartPassOf<Kernel, Isa, 1, false>(),
                 rowStartPassOf<Kernel, Isa, 2, false>(), rowStartPassOf<Kernel, Isa, 3, false>()},
                passOf<Kernel, Isa, aligned, 0>(),
                passOf<Kernel, Isa, streamingStores, 0>()};
    }
}

// The table of one set: each operation's kernel, in the pass of that set's driver.
template <class Isa>
KernelTable kernelsOf() {
    KernelTable table;
#define KORVAN_KERNEL_OF(word, Kernel, ordinal, sources, unit, preparation, function) \
    table.word = passesOf<WithSources<Kernel, sources>::template Type, Isa>();
    KORVAN_OPERATIONS(KORVAN_KERNEL_OF)
#undef KORVAN_KERNEL_OF
    return table;
}

}  // namespace korvan::KORVAN_KERNEL_TARGET
