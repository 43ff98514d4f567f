#include <gtest/gtest.h>

#include <iostream>

#include "support/differential.h"

namespace korvan::test {
namespace {

class CoreDifferentialTest : public ::testing::TestWithParam<InstructionSet> {};

TEST_P(CoreDifferentialTest, EveryByteMatchesTheModel) {
    const uint32_t seed = differentialSeed();
    std::cout << "differential seed: " << seed << " (set KORVAN_SEED for another)\n";
    const InstructionSet set = GetParam();
    EXPECT_EQ(runDifferential([set] { return coreLibrary(set); }, seed, 200, 400), "");
}

INSTANTIATE_TEST_SUITE_P(EveryInstructionSet, CoreDifferentialTest,
                         ::testing::Values(InstructionSet::reference, InstructionSet::mmx),
                         [](const ::testing::TestParamInfo<InstructionSet>& info) {
                             return info.param == InstructionSet::mmx ? "mmx" : "reference";
                         });

}  // namespace
}  // namespace korvan::test
