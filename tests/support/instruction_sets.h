// Test names for the instruction sets that the tests run every kernel with: every set, each
// test skipping, with the reason, those that this processor cannot run.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "support/library.h"

namespace korvan::test {

inline const char* instructionSetLabel(InstructionSet set) {
    switch (set) {
        case InstructionSet::reference: return "reference";
        case InstructionSet::mmx: return "mmx";
        case InstructionSet::sse2: return "sse2";
        case InstructionSet::avx2: return "avx2";
        case InstructionSet::avx512: return "avx512";
    }
    return "unknown";
}

inline std::string instructionSetName(const ::testing::TestParamInfo<InstructionSet>& info) {
    return instructionSetLabel(info.param);
}

}  // namespace korvan::test
