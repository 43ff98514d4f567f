#include <gtest/gtest.h>

#include <iostream>
#include <tuple>

#include "support/differential.h"
#include "support/instruction_sets.h"
#include "support/library.h"

namespace korvan::test {
namespace {

class CoreDifferentialTest : public ::testing::TestWithParam<KernelSet> {
protected:
    void SetUp() override {
        if (const std::string why = whyThisProcessorCannotRun(GetParam()); !why.empty()) GTEST_SKIP() << why;
    }
};

TEST_P(CoreDifferentialTest, EveryByteMatchesTheModel) {
    const uint32_t seed = differentialSeed();
    std::cout << "differential seed: " << seed << " (set KORVAN_SEED for another)\n";
    const KernelSet set = GetParam();
    EXPECT_EQ(runDifferential([set] { return coreLibrary(set); }, seed, 200, 400), "");
}

INSTANTIATE_TEST_SUITE_P(EveryKernelSet, CoreDifferentialTest, ::testing::ValuesIn(everyKernelSet()),
                         kernelSetTestName);

// The same calls with every buffer and record against a no-access page: a read or write
// one byte outside them faults, and the fault names the call. In every other world each
// pass that may stream its stores past the cache does, so that the streaming path meets
// the fences too, as do in the worlds between the cached stores of the same passes.
class CoreFenceTest : public ::testing::TestWithParam<std::tuple<KernelSet, MemoryLayout>> {
protected:
    void SetUp() override {
        const std::string why = whyThisProcessorCannotRun(std::get<0>(GetParam()));
        if (!why.empty()) GTEST_SKIP() << why;
    }
};

TEST_P(CoreFenceTest, NothingOutsideTheBuffersAndRecordsIsTouched) {
    const auto [set, layout] = GetParam();
    int world = 0;
    const auto makeLibrary = [set = set, &world] { return coreLibrary(set, world++ % 2 == 0); };
    EXPECT_EQ(runDifferential(makeLibrary, differentialSeed(), 100, 400, layout), "");
}

INSTANTIATE_TEST_SUITE_P(EveryKernelSet, CoreFenceTest,
                         ::testing::Combine(::testing::ValuesIn(everyKernelSet()),
                                            ::testing::Values(MemoryLayout::fenceAfter, MemoryLayout::fenceBefore)),
                         [](const ::testing::TestParamInfo<std::tuple<KernelSet, MemoryLayout>>& info) {
                             return std::string(kernelSetName(std::get<0>(info.param))) + "_" +
                                    layoutName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace korvan::test
