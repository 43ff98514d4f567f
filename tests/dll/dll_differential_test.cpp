#include <gtest/gtest.h>

#include <iostream>

#include "dll/korvan_dll.h"
#include "support/differential.h"

namespace korvan::test {
namespace {

// The real DLL behind the test interface; each instance is a fresh load with fresh state.
class DllLibrary final : public Library {
public:
    // Every export of the list, so that one added to it is loaded here too.
    DllLibrary() {
        for (int e = 0; e < host::exportCount; ++e) exports_[e] = dll_.get(entryName(static_cast<Entry>(e)));
    }
    int32_t call(Entry entry, int32_t a, int32_t b, int32_t c, int32_t d) override {
        return exports_[static_cast<int>(entry)](a, b, c, d);
    }
    bool loaded() const { return dll_.module() != nullptr; }

private:
    KorvanDll dll_;
    Export exports_[host::exportCount] = {};
};

TEST(DllDifferentialTest, EveryByteMatchesTheModel) {
    ASSERT_EQ(GetModuleHandleA("Korvan.dll"), nullptr) << "another test left the library loaded";
    ASSERT_TRUE(DllLibrary().loaded());
    const uint32_t seed = differentialSeed();
    std::cout << "differential seed: " << seed << " (set KORVAN_SEED for another)\n";
    EXPECT_EQ(runDifferential([] { return std::make_unique<DllLibrary>(); }, seed, 200, 400), "");
}

// The same calls through the DLL with every buffer and record against a no-access page: a
// read or write one byte outside them faults, and the fault names the call.
class DllFenceTest : public ::testing::TestWithParam<MemoryLayout> {};

TEST_P(DllFenceTest, NothingOutsideTheBuffersAndRecordsIsTouched) {
    ASSERT_EQ(GetModuleHandleA("Korvan.dll"), nullptr) << "another test left the library loaded";
    ASSERT_TRUE(DllLibrary().loaded());
    EXPECT_EQ(runDifferential([] { return std::make_unique<DllLibrary>(); }, differentialSeed(), 100, 400, GetParam()),
              "");
}

INSTANTIATE_TEST_SUITE_P(BothFences, DllFenceTest,
                         ::testing::Values(MemoryLayout::fenceAfter, MemoryLayout::fenceBefore),
                         [](const ::testing::TestParamInfo<MemoryLayout>& info) { return layoutName(info.param); });

}  // namespace
}  // namespace korvan::test
