// The driver that every kernel runs in: it turns a kernel over vectors of one instruction
// set into a pass. A kernel is a template over the set, whose
// operations it calls on one vector of each operand and of the pattern. The 8-byte sets
// walk each row one quadword after the other. Each pass of the wider ones splits all its
// rows one way, the way for which the choice of the pass took it: rows shorter than a
// vector into the narrower forms of the set, short rows into whole vectors and a tail in
// those forms, long rows into vectors whose destination stores are aligned.
//
// Every loop below keeps its kernel, its pattern and its pointers in locals, which no
// store through the rows' bytes can alias, so that they stay in registers.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/kernel.h"
#include "core/pass.h"
#include "ops/pass_choice.h"

#ifndef KORVAN_KERNEL_TARGET
#error "define KORVAN_KERNEL_TARGET, the namespace of this file's kernels, before including it"
#endif

namespace korvan::KORVAN_KERNEL_TARGET {

// What a kernel reads besides its sources, whose count its row in the operation list gives.
struct KernelShape {
    bool readsDestination;  // false when the destination is only written
    int patternPeriod;      // bytes after which the pattern repeats; 0: no pattern
    // A vector's arithmetic is long enough that packing a row's last 24 bytes into one
    // vector, at two extra moves an operand, costs less than doing them in two.
    bool longArithmetic = false;
    // Vectors a step of a long row's loop, where the kernel has no pattern of 24 bytes
    // (longRowVectorsPerStep).
    uint32_t vectorsPerStep = 1;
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
        static_assert(period == 0 || period - 1 + Isa::bytes <= size,
                      "a vector at the last phase would read past the pattern");
        if constexpr (period == 0) return typename Isa::Vector{};
        else return Isa::load(bytes_ + offset % period);
    }

private:
    static constexpr int size = 96;  // whole periods of 8 and 24, and at least 23 + 64 bytes
    static_assert(period == 0 || size % period == 0, "the pattern must repeat in whole periods");
    alignas(64) unsigned char bytes_[period == 0 ? 1 : size];
};

// The pattern vector that meets a row `offset` bytes into it, a constant of the pass: loaded
// from the prepared pattern itself where the vector lies inside one period, otherwise from
// as few periods repeated as the vector needs, so that a pass that needs no other phase
// builds no longer copy.
template <int period, class Isa, uint32_t offset>
typename Isa::Vector patternAt(const KernelConstants& constants) {
    if constexpr (period == 0) {
        return typename Isa::Vector{};
    } else {
        constexpr uint32_t phase = offset % period;
        if constexpr (phase + Isa::bytes <= period) {
            return Isa::load(constants.pattern + phase);
        } else if constexpr (period == 8 && Isa::bytes == 16) {
            // In registers: a copy on the stack would be loaded across two of its stores,
            // which the processor cannot forward.
            return Isa::loadQuadwordTwice(constants.pattern);
        } else {
            constexpr uint32_t size = (phase + Isa::bytes + period - 1) / period * period;
            alignas(32) unsigned char bytes[size];
            for (uint32_t i = 0; i < size; i += period) std::memcpy(bytes + i, constants.pattern, period);
            return Isa::load(bytes + phase);
        }
    }
}

// The three pattern vectors that meet the vectors of a run from `offset` in turn: three
// vectors of any width span a whole number of 24-byte units.
template <class Isa>
struct PatternCycle {
    template <int period>
    PatternCycle(const RepeatedPattern<period>& repeated, uint32_t offset)
        : first(repeated.template at<Isa>(offset)), second(repeated.template at<Isa>(offset + Isa::bytes)),
          third(repeated.template at<Isa>(offset + 2 * Isa::bytes)) {}
    typename Isa::Vector first, second, third;
};

// The pointers of a pass on each screen, stepped from one row's start to the next.
struct RowWalk {
    explicit RowWalk(const PassPlan& plan)
        : destination(plan.destination), first(plan.sources[0]), second(plan.sources[1]),
          destinationStep(plan.destinationStep), firstStep(plan.sourceSteps[0]), secondStep(plan.sourceSteps[1]) {}
    // Steps the pointers of the destination and of the first `sources` sources, so that a
    // kernel with fewer sources keeps no other pointer or step in a register.
    template <int sources>
    void nextRow() {
        destination = stepBack(destination, destinationStep);
        if constexpr (sources >= 1) first = stepBack(first, firstStep);
        if constexpr (sources >= 2) second = stepBack(second, secondStep);
    }

    unsigned char* destination;
    const unsigned char* first;
    const unsigned char* second;
    int32_t destinationStep, firstStep, secondStep;
};

// One kernel applied in one set's vectors: loads a vector of each operand it reads and
// returns the result for the destination. Every operand is read before any store.
template <template <class> class Kernel, class Isa>
struct VectorKernel {
    using Vector = typename Isa::Vector;
    static constexpr KernelShape shape = Kernel<Isa>::shape;
    static constexpr int sources = Kernel<Isa>::sources;

    explicit VectorKernel(const KernelConstants& constants) : kernel(constants) {}
    Vector operator()(const RowWalk& row, int32_t offset, Vector pattern) const {
        Vector d{}, a{}, b{};
        if constexpr (shape.readsDestination) d = Isa::load(row.destination + offset);
        if constexpr (sources >= 1) a = Isa::load(row.first + offset);
        if constexpr (sources >= 2) b = Isa::load(row.second + offset);
        return kernel.apply(d, a, b, pattern);
    }
    // Applies the kernel at `offset` and stores the result there.
    void store(const RowWalk& row, int32_t offset, Vector pattern) const {
        Isa::store(row.destination + offset, (*this)(row, offset, pattern));
    }
    // The row's pointers `offset` bytes on, those of screens the kernel reads or writes.
    RowWalk advanced(const RowWalk& row, uint32_t offset) const {
        RowWalk at = row;
        at.destination += offset;
        if constexpr (sources >= 1) at.first += offset;
        if constexpr (sources >= 2) at.second += offset;
        return at;
    }

    Kernel<Isa> kernel;
};

// Applies the kernel to `count` (at least 1) vectors from `offset` and hands each result to
// `store` once the next vector is loaded: a load just behind a store to the same address
// modulo 4096 would wait for the store, as it does when a source lies a few bytes behind
// the destination. The loop takes `Kernel`'s vectors a step (three for a pattern of 24
// bytes, so that its three vectors stay where they are) and counts a single index up to
// zero, from pointers moved to the end of its steps: its only bookkeeping is one add and
// one branch, which a kernel of one operation a vector would otherwise wait on.
template <int period, template <class> class Kernel, class Isa, class Store>
[[gnu::always_inline]] inline void vectorRun(const VectorKernel<Kernel, Isa>& apply, const RowWalk& row,
                                             uint32_t offset, uint32_t count, const PatternCycle<Isa>& pattern,
                                             Store store) {
    using Vector = typename Isa::Vector;
    constexpr int32_t width = Isa::bytes;
    constexpr uint32_t step = period == 24 ? 3 : VectorKernel<Kernel, Isa>::shape.vectorsPerStep;
    const uint32_t steps = (count - 1) / step, rest = (count - 1) % step;
    const RowWalk at = apply.advanced(row, offset + steps * step * width);
    int32_t i = -static_cast<int32_t>(steps * step * width);
    Vector pending = apply(at, i, pattern.first);
    for (; i != 0; i += step * width) {
        const Vector second = apply(at, i + width, step == 1 ? pattern.first : pattern.second);
        store(at.destination + i, pending);
        if constexpr (step == 1) {
            pending = second;
        } else if constexpr (step == 2) {
            pending = apply(at, i + 2 * width, pattern.first);
            store(at.destination + i + width, second);
        } else {
            const Vector third = apply(at, i + 2 * width, pattern.third);
            store(at.destination + i + width, second);
            pending = apply(at, i + 3 * width, pattern.first);
            store(at.destination + i + 2 * width, third);
        }
    }
    // Fewer than a step's vectors after the pending one: with a pattern, the first is its
    // second vector and the next its third.
    if (rest != 0) {
        const Vector second = apply(at, width, step == 3 ? pattern.second : pattern.first);
        store(at.destination, pending);
        pending = second, i = width;
        if (step == 3 && rest == 2) {
            const Vector third = apply(at, 2 * width, pattern.third);
            store(at.destination + width, pending);
            pending = third, i = 2 * width;
        }
    }
    store(at.destination + i, pending);
}

// Every row in 8-byte vectors, one after the other in increasing address order, each read
// just before it is stored: the order in which sources that overlap the destination are
// defined.
template <template <class> class Kernel, class Isa>
void quadwordRows(const PassPlan& plan, const KernelConstants& constants) {
    constexpr int period = Kernel<Isa>::shape.patternPeriod;
    const VectorKernel<Kernel, Isa> apply(constants);
    const RepeatedPattern<period> repeated(constants);
    const typename Isa::Vector p0 = repeated.template at<Isa>(0), p1 = repeated.template at<Isa>(8),
                               p2 = repeated.template at<Isa>(16);
    const uint32_t bytes = plan.quadwordsPerRow * 8;
    RowWalk row(plan);
    for (uint32_t r = plan.rows; r != 0; --r, row.template nextRow<Kernel<Isa>::sources>()) {
        uint32_t offset = 0;
        if constexpr (period == 24) {
            for (uint32_t n = bytes / 24; n != 0; --n, offset += 24) {
                apply.store(row, offset, p0);
                apply.store(row, offset + 8, p1);
                apply.store(row, offset + 16, p2);
            }
        } else {
            for (uint32_t n = bytes / 8; n != 0; --n, offset += 8) apply.store(row, offset, p0);
        }
    }
}

// The form of a row's last 24 bytes: all in one vector of the set where it has such a
// form and the kernel's arithmetic outweighs the extra moves of packing them, otherwise a
// half-width vector and a quadword.
template <class Isa, bool inOneVector>
struct LastBytesForm {
    using Type = typename Isa::Narrower;
};
template <class Isa>
struct LastBytesForm<Isa, true> {
    using Type = typename Isa::ThreeQuadwords;
};

// The forms of a row's last `tailBytes`, fewer than a vector's: the half-width vector and
// the quadword form of the set, or for 24 bytes the one vector of LastBytesForm.
template <class Isa, uint32_t tailBytes, bool longArithmetic>
struct TailForms {
    static constexpr bool inOneVector = tailBytes == 24 && longArithmetic;
    using Half = typename LastBytesForm<Isa, inOneVector>::Type;
    using Quadword = typename Isa::Quadword;
    static constexpr bool half = (tailBytes & Half::bytes) != 0;
    static constexpr bool quadword = !inOneVector && Half::bytes != 8 && (tailBytes & 8) != 0;
    static_assert(tailBytes == (inOneVector ? 24u : (half ? Half::bytes : 0u) + (quadword ? 8u : 0u)),
                  "the tail's forms do not cover it");
};

// Rows shorter than one vector, `tailBytes` each, in the forms of TailForms at fixed offsets:
// a pass of its own, so that its loop has no count of vectors to test and its function no
// vector of the set's full width to keep.
template <template <class> class Kernel, class Isa, uint32_t tailBytes>
void tailRows(const PassPlan& plan, const KernelConstants& constants) {
    constexpr int period = Kernel<Isa>::shape.patternPeriod;
    using Forms = TailForms<Isa, tailBytes, Kernel<Isa>::shape.longArithmetic>;
    using Half = typename Forms::Half;
    using Quadword = typename Forms::Quadword;
    constexpr bool half = Forms::half, quadword = Forms::quadword;
    constexpr uint32_t quadwordOffset = half ? Half::bytes : 0;
    const VectorKernel<Kernel, Half> applyHalf(constants);
    const VectorKernel<Kernel, Quadword> applyQuadword(constants);
    const typename Half::Vector halfPattern = patternAt<period, Half, 0>(constants);
    const typename Quadword::Vector quadwordPattern = patternAt<period, Quadword, quadwordOffset>(constants);
    RowWalk row(plan);
    for (uint32_t r = plan.rows; r != 0; --r, row.template nextRow<Kernel<Isa>::sources>()) {
        if constexpr (half) applyHalf.store(row, 0, halfPattern);
        if constexpr (quadword) applyQuadword.store(row, quadwordOffset, quadwordPattern);
    }
}

// Rows shorter than the length from which stores are aligned, every one split alike: the
// whole vectors from the row's start, each stored as soon as it is computed, then the
// `tailBytes` left, in the forms of TailForms. The tail is fixed for the pass, so that a row
// branches on nothing but its count of whole vectors.
template <template <class> class Kernel, class Isa, uint32_t tailBytes>
void shortRows(const PassPlan& plan, const KernelConstants& constants) {
    constexpr int period = Kernel<Isa>::shape.patternPeriod;
    using Forms = TailForms<Isa, tailBytes, Kernel<Isa>::shape.longArithmetic>;
    using Half = typename Forms::Half;
    using Quadword = typename Forms::Quadword;
    constexpr bool half = Forms::half, quadword = Forms::quadword;
    const uint32_t vectors = plan.quadwordsPerRow * 8 / Isa::bytes, tail = vectors * Isa::bytes;
    const uint32_t quadwordAt = tail + (half ? Half::bytes : 0);

    const VectorKernel<Kernel, Isa> apply(constants);
    const VectorKernel<Kernel, Half> applyHalf(constants);
    const VectorKernel<Kernel, Quadword> applyQuadword(constants);
    const RepeatedPattern<period> repeated(constants);
    const PatternCycle<Isa> cycle(repeated, 0);
    const typename Half::Vector halfPattern = repeated.template at<Half>(tail);
    const typename Quadword::Vector quadwordPattern = repeated.template at<Quadword>(quadwordAt);

    RowWalk row(plan);
    for (uint32_t r = plan.rows; r != 0; --r, row.template nextRow<Kernel<Isa>::sources>()) {
        int32_t offset = 0;
        if constexpr (period == 24) {
            for (uint32_t n = vectors / 3; n != 0; --n, offset += 3 * Isa::bytes) {
                apply.store(row, offset, cycle.first);
                apply.store(row, offset + Isa::bytes, cycle.second);
                apply.store(row, offset + 2 * Isa::bytes, cycle.third);
            }
            if (offset != static_cast<int32_t>(tail)) apply.store(row, offset, cycle.first), offset += Isa::bytes;
            if (offset != static_cast<int32_t>(tail)) apply.store(row, offset, cycle.second);
        } else {
            for (uint32_t n = vectors; n != 0; --n, offset += Isa::bytes) apply.store(row, offset, cycle.first);
        }
        if constexpr (half) applyHalf.store(row, tail, halfPattern);
        if constexpr (quadword) applyQuadword.store(row, quadwordAt, quadwordPattern);
    }
}

// How a long row stores the vectors between its first and its last: through the cache, or
// past it to addresses aligned to the vector.
enum class Stores { cached, streaming };

// The address of a row whose alignment to the vector its long row's vectors take: the
// destination's, so that its stores are aligned. A kernel that only writes its destination
// and reads two sources loads twice for each store, so where both sources lie at one
// offset from a vector's boundary and the stores go through the cache, theirs.
template <Stores stores, template <class> class Kernel, class Isa>
uintptr_t alignmentOf(const RowWalk& row) {
    const uintptr_t destination = reinterpret_cast<uintptr_t>(row.destination);
    if constexpr (stores == Stores::cached && Kernel<Isa>::sources == 2 && !Kernel<Isa>::shape.readsDestination) {
        const uintptr_t first = reinterpret_cast<uintptr_t>(row.first), second = reinterpret_cast<uintptr_t>(row.second);
        if (((first ^ second) & (Isa::bytes - 1)) == 0) return first;
    }
    return destination;
}

// Long rows. The vectors of each start where the row that alignmentOf names is aligned to
// the vector; the first and the last vector of the row, where the aligned ones leave bytes
// out, start at its ends, are computed before anything is stored and are stored after the
// others. Where they overlap the vectors between, both store the same bytes, computed from
// the same operands.
template <Stores stores, template <class> class Kernel, class Isa>
void longRows(const PassPlan& plan, const KernelConstants& constants) {
    using Vector = typename Isa::Vector;
    constexpr int period = Kernel<Isa>::shape.patternPeriod;
    constexpr uint32_t width = Isa::bytes;
    const uint32_t bytes = plan.quadwordsPerRow * 8, last = bytes - width;
    const VectorKernel<Kernel, Isa> apply(constants);
    const RepeatedPattern<period> repeated(constants);
    const Vector firstPattern = repeated.template at<Isa>(0), lastPattern = repeated.template at<Isa>(last);
    const auto storeBetween = [](unsigned char* at, Vector v) {
        if constexpr (stores == Stores::streaming) Isa::storeStreaming(at, v);
        else Isa::store(at, v);
    };

    RowWalk row(plan);
    for (uint32_t r = plan.rows; r != 0; --r, row.template nextRow<Kernel<Isa>::sources>()) {
        const uint32_t start = static_cast<uint32_t>(0u - alignmentOf<stores, Kernel, Isa>(row)) & (width - 1);
        const uint32_t count = (bytes - start) / width;
        const bool storeFirst = start != 0, storeLast = start + count * width != bytes;
        Vector first{}, lastVector{};
        if (storeFirst) first = apply(row, 0, firstPattern);
        if (storeLast) lastVector = apply(row, last, lastPattern);
        vectorRun<period>(apply, row, start, count, PatternCycle<Isa>(repeated, start), storeBetween);
        if (storeFirst) Isa::store(row.destination, first);
        if (storeLast) Isa::store(row.destination + last, lastVector);
    }
}

// The pass of one kernel in one set that stores its rows as `stores` says, from their start
// with `tailBytes` after their whole vectors, or with no whole vector where `tailAlone`. A
// pass that streams its stores ends with a store fence, so that every later access sees
// them. The guard clears the processor state once, whatever the pass ran.
template <template <class> class Kernel, class Isa, RowStores stores, uint32_t tailBytes, bool tailAlone>
void kernelPass(const PassPlan& plan, const KernelConstants& constants) {
    static_assert(Isa::bytes % 8 == 0 && (Isa::bytes & (Isa::bytes - 1)) == 0,
                  "rows are split into vectors of a power-of-two number of quadwords");
    static_assert(Isa::bytes == 8 || 2 * Isa::bytes <= alignedRowsFrom,
                  "a long row must hold a whole vector from its first aligned byte");
    const PassStateGuard<Isa::clearsUpperState> guard;
    if constexpr (Isa::bytes == 8) {
        quadwordRows<Kernel, Isa>(plan, constants);
    } else if constexpr (tailAlone) {
        tailRows<Kernel, Isa, tailBytes>(plan, constants);
    } else if constexpr (stores == RowStores::fromRowStart) {
        shortRows<Kernel, Isa, tailBytes>(plan, constants);
    } else if constexpr (stores == RowStores::streaming && !Kernel<Isa>::shape.readsDestination) {
        longRows<Stores::streaming, Kernel, Isa>(plan, constants);
        Isa::fence();
    } else {
        longRows<Stores::cached, Kernel, Isa>(plan, constants);
    }
}

}  // namespace korvan::KORVAN_KERNEL_TARGET
