// The instruction sets that the tests run every kernel with: all that this processor has.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cpu/processor.h"
#include "frame/startup.h"

namespace korvan::test {

inline std::vector<InstructionSet> testedInstructionSets() {
    const Processor& processor = realProcessor();
    KorvanState state{};
    startUp(state, processor);
    std::vector<InstructionSet> sets{InstructionSet::reference, InstructionSet::mmx};
    if (state.instructionSet == InstructionSet::sse2 || state.instructionSet == InstructionSet::avx2)
        sets.push_back(InstructionSet::sse2);
    if (state.instructionSet == InstructionSet::avx2) sets.push_back(InstructionSet::avx2);
    return sets;
}

inline const char* instructionSetLabel(InstructionSet set) {
    switch (set) {
        case InstructionSet::reference: return "reference";
        case InstructionSet::mmx: return "mmx";
        case InstructionSet::sse2: return "sse2";
        case InstructionSet::avx2: return "avx2";
    }
    return "unknown";
}

inline std::string instructionSetName(const ::testing::TestParamInfo<InstructionSet>& info) {
    return instructionSetLabel(info.param);
}

}  // namespace korvan::test
