// The driver that every kernel runs in: it turns a kernel over vectors of one instruction
// set into a pass. A kernel is a template over the set (Scalar, Mmx, Sse2, Avx2), whose
// operations it calls; the driver walks each row in the set's widest vectors, and leaves
// what is shorter than one to the next narrower set.
#pragma once

#include <cstring>
#include <type_traits>

#include "traversal/operation_frame.h"
#include "ops/kernel_table.h"
#include "traversal/pass.h"

#ifndef KORVAN_KERNEL_TARGET
#error "define KORVAN_KERNEL_TARGET, the namespace of this file's kernels, before including it"
#endif

namespace korvan::KORVAN_KERNEL_TARGET {

// What a kernel reads, and the unit it is applied in.
struct KernelShape {
    int sources;            // 0, 1 or 2
    bool readsDestination;  // false when the destination is only written
    WholeBufferUnit unit;   // group: 24-byte units, which meet the colour pattern
};

// The base of kernels that need no constants.
template <class Isa>
struct StatelessKernel {
    explicit StatelessKernel(const KernelConstants&) {}
};

// The base of kernels that read a pattern of `period` bytes repeated along the row. The
// pattern vector at position p is the one that meets a vector starting 8 × p bytes (mod
// 24) into a 24-byte unit; rows start on a unit, and every vector on a quadword.
template <class Isa, int period>
struct PatternKernel {
    explicit PatternKernel(const KernelConstants& c) {
        alignas(32) unsigned char repeated[3 * 24];
        for (unsigned i = 0; i < sizeof repeated; i += period) std::memcpy(repeated + i, c.pattern, period);
        for (int p = 0; p < 3; ++p) pattern[p] = Isa::load(repeated + 8 * p);
    }
    typename Isa::Vector pattern[3];
};

// Runs one kernel along rows in one set's vectors, then hands the rest to the next narrower.
template <template <class> class Kernel, class Isa>
class RowRunner {
public:
    using Vector = typename Isa::Vector;
    static constexpr KernelShape shape = Kernel<Isa>::shape;

    explicit RowRunner(const KernelConstants& constants) : kernel_(constants), narrower_(constants) {}

    // Processes bytes `offset` to `bytes` of a row, in increasing address order.
    void run(unsigned char* destination, const unsigned char* first, const unsigned char* second, uint32_t offset,
             uint32_t bytes) const {
        constexpr uint32_t width = Isa::bytes;
        if constexpr (shape.unit == WholeBufferUnit::group) {
            // Three vectors span a whole number of 24-byte units for every width.
            for (uint32_t n = (bytes - offset) / (3 * width); n != 0; --n, offset += 3 * width) {
                apply<0>(destination, first, second, offset);
                apply<width / 8 % 3>(destination, first, second, offset + width);
                apply<2 * width / 8 % 3>(destination, first, second, offset + 2 * width);
            }
        } else {
            for (uint32_t n = (bytes - offset) / width; n != 0; --n, offset += width)
                apply<0>(destination, first, second, offset);
        }
        if constexpr (hasNarrower) narrower_.run(destination, first, second, offset, bytes);
    }

private:
    static constexpr bool hasNarrower = Isa::bytes > 8;
    struct None {
        explicit None(const KernelConstants&) {}
        void run(unsigned char*, const unsigned char*, const unsigned char*, uint32_t, uint32_t) const {}
    };
    using Narrower = std::conditional_t<hasNarrower, RowRunner<Kernel, typename Isa::Narrower>, None>;

    // Loads one vector's operands, applies the kernel and stores the result; every
    // operand is read before the store.
    template <int position>
    void apply(unsigned char* destination, const unsigned char* first, const unsigned char* second,
               uint32_t offset) const {
        Vector d{}, a{}, b{};
        if constexpr (shape.readsDestination) d = Isa::load(destination + offset);
        if constexpr (shape.sources >= 1) a = Isa::load(first + offset);
        if constexpr (shape.sources >= 2) b = Isa::load(second + offset);
        Isa::store(destination + offset, kernel_.template apply<position>(d, a, b));
    }

    Kernel<Isa> kernel_;
    Narrower narrower_;
};

// The pass of one kernel in one set: its constants are set up once, outside every loop.
template <template <class> class Kernel, class Isa>
void kernelPass(const PassPlan& plan, const KernelConstants& constants) {
    const RowRunner<Kernel, Isa> rows(constants);
    walkPass<Isa::clearsUpperState>(plan, [&rows](unsigned char* destination, const unsigned char* first,
                                                  const unsigned char* second, uint32_t quadwords) {
        rows.run(destination, first, second, 0, quadwords * 8);
    });
}


}  // namespace korvan::KORVAN_KERNEL_TARGET
