// Test names for the instruction sets that the tests run every kernel with: every set, each
// test skipping, with the reason, those that this processor cannot run.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "support/library.h"

namespace korvan::test {

inline std::string instructionSetName(const ::testing::TestParamInfo<InstructionSet>& info) {
    return korvan::instructionSetName(info.param);
}

}  // namespace korvan::test
