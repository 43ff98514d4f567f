/*
 * Fills the state from the processor's answers, each step relying on fields set before it.
 */
#include "frame/startup.h"

#include "cpu/processor.h"

namespace korvan {

void startUp(KorvanState& state, const Processor& processor) {
    state.processor = &processor;
    state.cpu.cpuidPresent = processor.flipIdFlag();
    state.cpu.mmxPresent = 0;
    // Leaf 1 is read only once CPUID is known to exist; otherwise mmxPresent stays 0.
    if (state.cpu.cpuidPresent != 0)
        state.cpu.mmxPresent = (processor.cpuid(1).edx >> mmxFeatureBit) & 1u;
    state.instructionSet = fastestInstructionSet(processor, state.cpu);
    state.passes = passTableOf(state.instructionSet);
    state.streamingStoresFrom = streamingStoresFrom;
}

}  // namespace korvan
