// The driver that every kernel runs in: it turns a kernel over vectors of one instruction
// set into a pass. A kernel is a template over the set (Scalar, Mmx, Sse2, Avx2), whose
// operations it calls on one vector of each operand and of the pattern. The 8-byte sets
// walk each row one quadword after the other; the wider ones store the destination in
// aligned vectors where rows are long enough, and leave rows shorter than one vector to
// the next narrower set.
#pragma once

#include <cstring>
#include <type_traits>

#include "ops/kernel_table.h"
#include "traversal/kernel.h"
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
    int patternPeriod;      // bytes after which the pattern repeats; 0: no pattern
};

// The base of kernels that need no constants.
struct StatelessKernel {
    explicit StatelessKernel(const KernelConstants&) {}
};

// The pattern repeated over enough bytes that a vector of every width can be loaded at
// every phase: phase p is the vector that meets a row from p bytes (mod the period) into it.
template <int period>
class RepeatedPattern {
public:
    explicit RepeatedPattern(const KernelConstants& constants) {
        if constexpr (period != 0)
            for (int i = 0; i < size; i += period) std::memcpy(bytes_ + i, constants.pattern, period);
    }
    template <class Isa>
    typename Isa::Vector at(uint32_t offset) const {
        if constexpr (period == 0) return typename Isa::Vector{};
        else return Isa::load(bytes_ + offset % period);
    }

private:
    static constexpr int size = 72;  // whole periods of 8 and 24, and at least 23 + 32 bytes
    alignas(32) unsigned char bytes_[period == 0 ? 1 : size];
};

// The pointers of one row on each screen.
struct Row {
    unsigned char* destination;
    const unsigned char* first;
    const unsigned char* second;
};

// One kernel applied in one set's vectors: loads a vector of each operand it reads and
// returns the result for the destination. Every operand is read before any store.
template <template <class> class Kernel, class Isa>
struct VectorKernel {
    using Vector = typename Isa::Vector;
    static constexpr KernelShape shape = Kernel<Isa>::shape;

    Vector operator()(const Row& row, uint32_t offset, Vector pattern) const {
        Vector d{}, a{}, b{};
        if constexpr (shape.readsDestination) d = Isa::load(row.destination + offset);
        if constexpr (shape.sources >= 1) a = Isa::load(row.first + offset);
        if constexpr (shape.sources >= 2) b = Isa::load(row.second + offset);
        return kernel.apply(d, a, b, pattern);
    }

    Kernel<Isa> kernel;
};

// A row in 8-byte vectors, one after the other in increasing address order, each read just
// before it is stored: the order in which sources that overlap the destination are defined.
template <template <class> class Kernel, class Isa, int period>
void inOrderRow(const VectorKernel<Kernel, Isa> apply, const typename Isa::Vector (&pattern)[3], const Row row,
                uint32_t bytes) {
    uint32_t offset = 0;
    if constexpr (period == 24) {
        for (uint32_t n = bytes / 24; n != 0; --n, offset += 24) {
            Isa::store(row.destination + offset, apply(row, offset, pattern[0]));
            Isa::store(row.destination + offset + 8, apply(row, offset + 8, pattern[1]));
            Isa::store(row.destination + offset + 16, apply(row, offset + 16, pattern[2]));
        }
    } else {
        for (uint32_t n = bytes / 8; n != 0; --n, offset += 8)
            Isa::store(row.destination + offset, apply(row, offset, pattern[0]));
    }
}

// How a wide row stores the vectors between its first and its last.
enum class Stores { unaligned, aligned, streaming };

// A row of at least one vector. The first and the last vector of the row, which may start
// anywhere, are computed before anything is stored; the vectors between them start where
// the destination is aligned to the vector (unless `stores` is unaligned) or at the row's
// start, and the first and last are stored after them. Where they overlap the vectors
// between, both store the same bytes, computed from the same operands.
template <Stores stores, template <class> class Kernel, class Isa, int period>
void wideRow(const VectorKernel<Kernel, Isa> apply, const RepeatedPattern<period>& repeated, const Row row,
             uint32_t bytes) {
    using Vector = typename Isa::Vector;
    constexpr uint32_t width = Isa::bytes;
    const auto storeBetween = [&](uint32_t offset, Vector v) {
        if constexpr (stores == Stores::streaming) Isa::storeStreaming(row.destination + offset, v);
        else Isa::store(row.destination + offset, v);
    };
    const uint32_t toAligned = static_cast<uint32_t>(0u - reinterpret_cast<uintptr_t>(row.destination)) & (width - 1);
    const uint32_t start = stores != Stores::unaligned ? toAligned : 0;
    const uint32_t count = (bytes - start) / width;
    const uint32_t last = bytes - width;
    const bool storeFirst = start != 0, storeLast = start + count * width != bytes;
    Vector first{}, lastVector{};
    if (storeFirst) first = apply(row, 0, repeated.template at<Isa>(0));
    if (storeLast) lastVector = apply(row, last, repeated.template at<Isa>(last));

    // Three vectors span a whole number of 24-byte units for every width, so three
    // pattern vectors, taken in turn, serve the whole row. Each vector is loaded before the
    // one before it is stored: a load just behind a store to the same address modulo 4096
    // would wait for the store, as it does when a source lies a few bytes behind the
    // destination.
    Vector pattern[3] = {repeated.template at<Isa>(start), repeated.template at<Isa>(start + width),
                         repeated.template at<Isa>(start + 2 * width)};
    const auto nextPattern = [&pattern] {
        if constexpr (period == 24) {
            const Vector p = pattern[0];
            pattern[0] = pattern[1], pattern[1] = pattern[2], pattern[2] = p;
        }
    };
    if (count != 0) {
        uint32_t offset = start;
        Vector pending = apply(row, offset, pattern[0]);
        for (uint32_t n = count - 1; n != 0; --n, offset += width) {
            nextPattern();
            const Vector next = apply(row, offset + width, pattern[0]);
            storeBetween(offset, pending);
            pending = next;
        }
        storeBetween(offset, pending);
    }
    if (storeFirst) Isa::store(row.destination, first);
    if (storeLast) Isa::store(row.destination + last, lastVector);
}

// The pass of one kernel in one set, its rows split the same way for the whole pass; the
// kernel's constants and the pattern are set up once, outside every loop. A pass that
// streams its stores ends with a store fence, so that every later access sees them.
template <template <class> class Kernel, class Isa, bool clearUpperState = Isa::clearsUpperState>
void kernelPass(const PassPlan& plan, const KernelConstants& constants) {
    constexpr int period = Kernel<Isa>::shape.patternPeriod;
    const uint32_t bytes = plan.quadwordsPerRow * 8;
    const VectorKernel<Kernel, Isa> apply{Kernel<Isa>(constants)};
    const RepeatedPattern<period> repeated(constants);
    const auto walk = [&](auto row) {
        walkPass<clearUpperState>(plan, [&](unsigned char* destination, const unsigned char* first,
                                            const unsigned char* second, uint32_t) {
            row(Row{destination, first, second});
        });
    };
    const auto walkWide = [&](auto stores) {
        walk([&](const Row row) { wideRow<decltype(stores)::value, Kernel, Isa, period>(apply, repeated, row, bytes); });
    };
    if constexpr (Isa::bytes == 8) {
        const typename Isa::Vector pattern[3] = {repeated.template at<Isa>(0), repeated.template at<Isa>(8),
                                                 repeated.template at<Isa>(16)};
        walk([&](const Row row) { inOrderRow<Kernel, Isa, period>(apply, pattern, row, bytes); });
    } else {
        if (bytes < Isa::bytes) return kernelPass<Kernel, typename Isa::Narrower, clearUpperState>(plan, constants);
        if (bytes < alignedRowsFrom) return walkWide(std::integral_constant<Stores, Stores::unaligned>{});
        if constexpr (!Kernel<Isa>::shape.readsDestination) {
            if (plan.streamingStores) {
                walkWide(std::integral_constant<Stores, Stores::streaming>{});
                return Isa::fence();
            }
        }
        walkWide(std::integral_constant<Stores, Stores::aligned>{});
    }
}

}  // namespace korvan::KORVAN_KERNEL_TARGET
