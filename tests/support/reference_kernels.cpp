// The scalar reference: every kernel of the library run on the plain byte operations.
#define KORVAN_KERNEL_TARGET reference_target
#include "support/scalar.h"
#include "ops/set_table.h"
#include "frame/startup.h"
#include "support/instruction_sets.h"

namespace korvan::test {

// Instantiates the kernel templates with Scalar, in the namespace that KORVAN_KERNEL_TARGET names
// above.
KernelTable referenceKernels() { return reference_target::kernelsOf<reference_target::Scalar>(); }

PassTable passTableOf(KernelSet set) {
    if (set != KernelSet::reference) return korvan::passTableOf(librarySetOf(set));
    const KernelTable reference = referenceKernels();
    PassTable table;
// Expanded for each operation in KORVAN_OPERATIONS, so one added to that list gets its entry here
// too. Only `word` is used.
#define KORVAN_REFERENCE_PASSES(word, Kernel, ordinal, sources, unit, preparation, function) \
    table.word = {reference.word, reference.word.fromRowStart[0], 0};
    KORVAN_OPERATIONS(KORVAN_REFERENCE_PASSES)
#undef KORVAN_REFERENCE_PASSES
    return table;
}

void useKernelSet(KorvanState& state, KernelSet set) {
    if (set != KernelSet::reference) return forceInstructionSet(state, librarySetOf(set));
    // Replaces the passes alone; no other member of the state is assigned on this path.
    state.passes = passTableOf(set);
}

}  // namespace korvan::test
