#include <gtest/gtest.h>

#include <iostream>

#include "support/differential.h"
#include "support/instruction_sets.h"

namespace korvan::test {
namespace {

class CoreDifferentialTest : public ::testing::TestWithParam<InstructionSet> {};

TEST_P(CoreDifferentialTest, EveryByteMatchesTheModel) {
    const uint32_t seed = differentialSeed();
    std::cout << "differential seed: " << seed << " (set KORVAN_SEED for another)\n";
    const InstructionSet set = GetParam();
    EXPECT_EQ(runDifferential([set] { return coreLibrary(set); }, seed, 200, 400), "");
}

INSTANTIATE_TEST_SUITE_P(EveryInstructionSet, CoreDifferentialTest, ::testing::ValuesIn(testedInstructionSets()),
                         instructionSetName);

}  // namespace
}  // namespace korvan::test
