#include "frame/startup.h"

#include "cpu/processor.h"
#include "ops/kernel_tables.h"

namespace korvan {

void startUp(KorvanState& state, const Processor& processor) {
    state.processor = &processor;
    state.cpu.cpuidPresent = processor.flipIdFlag();
    state.cpu.mmxPresent = 0;
    if (state.cpu.cpuidPresent != 0)
        state.cpu.mmxPresent = (processor.cpuid(1).edx >> mmxFeatureBit) & 1u;
    forceInstructionSet(state, fastestInstructionSet(processor, state.cpu));
    state.streamingStoresFrom = defaultStreamingStoresFrom;
}

InstructionSet fastestInstructionSet(const Processor& processor, const CpuFlags& flags) {
    if (flags.mmxPresent == 0) return InstructionSet::mmx;
    const CpuidRegisters leaf1 = processor.cpuid(1);
    if (((leaf1.edx >> sse2FeatureBit) & 1u) == 0) return InstructionSet::mmx;
    const bool avxSaved = ((leaf1.ecx >> osxsaveFeatureBit) & 1u) != 0 && ((leaf1.ecx >> avxFeatureBit) & 1u) != 0 &&
                          (processor.readXcr0() & xcr0VectorState) == xcr0VectorState;
    if (!avxSaved || processor.cpuid(0).eax < 7) return InstructionSet::sse2;
    if (((processor.cpuid(7).ebx >> avx2FeatureBit) & 1u) == 0) return InstructionSet::sse2;
    return InstructionSet::avx2;
}

void forceInstructionSet(KorvanState& state, InstructionSet set) {
    state.instructionSet = set;
    state.kernels = kernelTableFor(set);
    state.inOrderKernels = kernelTableFor(set == InstructionSet::reference ? set : InstructionSet::mmx);
}

}  // namespace korvan
