// The only place that names the instruction sets one by one: what each needs of the
// processor, its table of passes, every tuning value the passes run with, and the one
// function that chooses the pass of a call. Start-up fills the state from here, and the
// frame asks choosePass once a pass. The values were measured on the machines and in the
// ways that docs/PERFORMANCE.md describes, under the headings named beside each.
#pragma once

#include <cstdint>

#include "core/pass_table.h"
#include "core/pass.h"
#include "core/state.h"
#include "cpu/processor.h"

namespace korvan {

enum class InstructionSet : uint8_t {
    mmx,  // the in-order kernels, and the set of every processor that lacks the others
    sse2,
    avx2,
};

// Each set's passes, built by its own ops/kernels_<set>.cpp.
KernelTable mmxKernels();
KernelTable sse2Kernels();
KernelTable avx2Kernels();

// The shortest rows whose destination stores a kernel may align to the vector: below it
// the extra first vector costs more than aligned stores save ("Aligned and unaligned rows").
constexpr uint32_t alignedRowsFrom = 256;

// Row bytes from which each kernel aligns its stores, for a pass whose destination starts
// on a vector's boundary and for one that starts off it: the lengths that lose least on
// the two machines measured ("Tuning that holds on both machines"), where whole vectors
// from the row's start won below them. The 8-byte set walks its rows quadword by quadword
// and never aligns them. Each table is in the order of the operation list: inc, dec, neg,
// add, sub, mix, abc, msk.
using RowLengths = PerOperation<uint32_t>;
struct AlignedStores {
    RowLengths destinationOnVector, destinationOffVector;
};
// Not measured apart by alignment: one length for both ("Aligned and unaligned rows").
constexpr RowLengths sixteenByteLengths{4096, 4096, 256, 2048, 2048, 1024, 256, 256};
constexpr AlignedStores sixteenByteRows{sixteenByteLengths, sixteenByteLengths};
constexpr AlignedStores thirtyTwoByteRows{{2048, 2048, 480, 384, 384, 480, 480, 384},
                                          {2048, 2048, 480, 1024, 1024, 1024, 480, 2048}};

// Vectors a step of a long row's loop, for each kernel without a 24-byte pattern: 2 where
// the measurements showed that it gains ("The kernels' forms"), 1 otherwise.
constexpr PerOperation<uint32_t> longRowVectorsPerStep{1, 1, 2, 1, 1, 2, 2, 1};

// Destination bytes from which a pass whose kernel only writes its destination stores it
// past the cache ("Streaming stores"). Tests set the state's copy low to reach them.
// The value that loses least on both machines measured ("Tuning that holds on both machines").
constexpr uint32_t streamingStoresFrom = 4u << 20;

// What a set needs: feature bits of CPUID leaf 1 and leaf 7, and the register state that
// the system must save (XCR0).
struct SetNeeds {
    uint32_t leaf1Edx, leaf1Ecx, leaf7Ebx;
    uint64_t xcr0;
};

struct InstructionSetEntry {
    InstructionSet set;
    const char* name;  // in lower case, as test names, the benchmarks and their files give it
    SetNeeds needs;
    KernelTable (*kernels)();
    uint32_t vectorBytes;
    AlignedStores alignedStoresFrom;  // all 0 for the set that never aligns
};

// Narrowest first; each needs at least what the one before it needs.
constexpr InstructionSetEntry instructionSets[] = {
    {InstructionSet::mmx, "mmx", {1u << mmxFeatureBit, 0, 0, 0}, mmxKernels, 8, {}},
    {InstructionSet::sse2, "sse2", {1u << mmxFeatureBit | 1u << sse2FeatureBit, 0, 0, 0}, sse2Kernels, 16,
     sixteenByteRows},
    {InstructionSet::avx2,
     "avx2",
     {1u << mmxFeatureBit | 1u << sse2FeatureBit, 1u << osxsaveFeatureBit | 1u << avxFeatureBit,
      1u << avx2FeatureBit, xcr0VectorState},
     avx2Kernels,
     32,
     thirtyTwoByteRows},
};

constexpr bool eachAlignsFromTheShortestLongRow(const RowLengths& from) {
    bool each = true;
#define KORVAN_CHECK_LENGTH(word, Kernel, ordinal, sources, unit, preparation, function) \
    each = each && (from.word == 0 || from.word >= alignedRowsFrom);
    KORVAN_OPERATIONS(KORVAN_CHECK_LENGTH)
#undef KORVAN_CHECK_LENGTH
    return each;
}
constexpr bool eachAlignsFromTheShortestLongRow(const AlignedStores& from) {
    return eachAlignsFromTheShortestLongRow(from.destinationOnVector) &&
           eachAlignsFromTheShortestLongRow(from.destinationOffVector);
}
static_assert(eachAlignsFromTheShortestLongRow(sixteenByteRows) && eachAlignsFromTheShortestLongRow(thirtyTwoByteRows),
              "rows shorter than alignedRowsFrom have no room for aligned stores");

constexpr bool eachEntryStandsAtItsSet() {
    int index = 0;
    for (const InstructionSetEntry& entry : instructionSets)
        if (static_cast<int>(entry.set) != index++) return false;
    return true;
}
static_assert(eachEntryStandsAtItsSet(), "the table lists the sets in the order of InstructionSet");

constexpr const InstructionSetEntry& entryOf(InstructionSet set) { return instructionSets[static_cast<int>(set)]; }

// The set's name in lower case.
constexpr const char* instructionSetName(InstructionSet set) { return entryOf(set).name; }

// The widest set whose feature bits the processor reports and whose registers the system
// saves. XCR0 is read only where CPUID reports OSXSAVE, and leaf 7 only where leaf 0 lists it.
inline InstructionSet fastestInstructionSet(const Processor& processor, const CpuFlags& flags) {
    if (flags.mmxPresent == 0) return InstructionSet::mmx;
    const CpuidRegisters leaf1 = processor.cpuid(1);
    const bool osxsave = ((leaf1.ecx >> osxsaveFeatureBit) & 1u) != 0;
    const uint64_t xcr0 = osxsave ? processor.readXcr0() : 0;
    const uint32_t leaf7Ebx = processor.cpuid(0).eax >= 7 ? processor.cpuid(7).ebx : 0;
    InstructionSet chosen = InstructionSet::mmx;
    for (const InstructionSetEntry& entry : instructionSets) {
        const SetNeeds& n = entry.needs;
        if ((leaf1.edx & n.leaf1Edx) == n.leaf1Edx && (leaf1.ecx & n.leaf1Ecx) == n.leaf1Ecx &&
            (leaf7Ebx & n.leaf7Ebx) == n.leaf7Ebx && (xcr0 & n.xcr0) == n.xcr0)
            chosen = entry.set;
    }
    return chosen;
}

// The passes of one set as the state holds them: the set's own, MMX's for passes whose
// sources overlap the destination otherwise than byte for byte, and the set's lengths.
inline PassTable passTableOf(InstructionSet set) {
    const InstructionSetEntry& entry = entryOf(set);
    const KernelTable kernels = entry.kernels(), inOrder = entryOf(InstructionSet::mmx).kernels();
    const AlignedStores& from = entry.alignedStoresFrom;
    PassTable table;
#define KORVAN_PASSES_OF(word, Kernel, ordinal, sources, unit, preparation, function) \
    table.word = {kernels.word, inOrder.word.fromRowStart[0], from.destinationOnVector.word,                  \
                  from.destinationOffVector.word, entry.vectorBytes};
    KORVAN_OPERATIONS(KORVAN_PASSES_OF)
#undef KORVAN_PASSES_OF
    return table;
}

// The lowest address of a pass on one screen, and the one after its highest.
struct Span {
    uintptr_t low, high;
};

inline Span spanOf(const void* start, int32_t step, const PassPlan& plan) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(start);
    return {first - (plan.rows - 1) * static_cast<uint32_t>(step), first + 8 * plan.quadwordsPerRow};
}

// True when a source's bytes in the pass overlap the destination's without being the very
// same bytes, so that a kernel that reads ahead of what it has written would differ.
inline bool overlapsOtherwise(const PassPlan& plan, int sources) {
    const Span destination = spanOf(plan.destination, plan.destinationStep, plan);
    for (int i = 0; i < sources; ++i) {
        if (plan.sources[i] == plan.destination && plan.sourceSteps[i] == plan.destinationStep) continue;
        const Span source = spanOf(plan.sources[i], plan.sourceSteps[i], plan);
        if (source.low < destination.high && destination.low < source.high) return true;
    }
    return false;
}

// The pass that runs a planned call of one operation: the in-order pass where a source
// overlaps the destination otherwise than byte for byte; otherwise the set's pass for the
// way its rows are stored: in whole vectors from their start below the kernel's length for
// where the destination starts (the pass for rows shorter than a vector, or for the
// quadwords that the vectors leave over), aligned from it, and past the cache in a pass
// long enough to stream. The first row's start decides for the whole pass.
[[gnu::always_inline]] inline PassKernel choosePass(const OperationPasses& passes, uint32_t streamingFrom,
                                                    int sources, const PassPlan& plan) {
    if (overlapsOtherwise(plan, sources)) return passes.inOrderKernel;
    // A pass lies inside the destination's buffer, whose length is below 2^31.
    const uint32_t rowBytes = plan.quadwordsPerRow * 8;
    const bool onVector = (reinterpret_cast<uintptr_t>(plan.destination) & (passes.vectorBytes - 1)) == 0;
    const uint32_t alignedFrom = onVector ? passes.alignedStoresFrom : passes.alignedStoresFromOffVector;
    if (rowBytes < alignedFrom) {
        const uint32_t quadwords = plan.quadwordsPerRow, vectorQuadwords = passes.vectorBytes >> 3;
        if (quadwords < vectorQuadwords) return passes.kernels.tailAlone[quadwords & (tailCounts - 1)];
        return passes.kernels.fromRowStart[quadwords & (vectorQuadwords - 1) & (tailCounts - 1)];
    }
    return plan.rows * rowBytes >= streamingFrom ? passes.kernels.streaming : passes.kernels.aligned;
}

}  // namespace korvan
