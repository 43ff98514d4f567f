/*
 * Checks what queryProcessor writes to its two output buffers when it reads a faked processor, and
 * that a refusal writes nothing. The fixture fills both buffers with marker bytes before a test
 * runs, so bytes the query leaves alone still read 0xFF or 0xEE. Tests that need another processor
 * hand it to restartOn before they call the query.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "cpu/processor_query.h"
#include "support/core_fixture.h"

namespace korvan::test {
namespace {

class ProcessorQueryTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        std::memset(info, 0xFF, sizeof info);
        std::memset(vendor, 0xEE, sizeof vendor);
    }
    int32_t info[5];
    unsigned char vendor[16];
};

TEST_F(ProcessorQueryTest, ReportsTheBasicFieldsInTheirWidthsOnly) {
    FakeProcessor p;
    p.leaf1.eax = (0x3u << 16) | (0x6u << 8) | (0xAu << 4) | 0x9u | (0x1u << 12);  // extended model 3, type 1
    p.leaf1.edx = 0x178BFBFF;
    restartOn(p);
    ASSERT_EQ(queryProcessor(state, info, vendor), success);
    // Just the low byte of info[0] and info[1] and the low half of info[2] are written, so the
    // 0xFF fill remains above them. Stepping 9 gives 0xFFFFFF09; the extended model and the type
    // set in eax must not leak in.
    EXPECT_EQ(static_cast<uint32_t>(info[0]), 0xFFFFFF09u);
    EXPECT_EQ(static_cast<uint32_t>(info[1]), 0xFFFFFF0Au);
    EXPECT_EQ(static_cast<uint32_t>(info[2]), 0xFFFF0006u);
    EXPECT_EQ(static_cast<uint32_t>(info[3]), 0x178BFBFFu);
    EXPECT_EQ(info[4], 1);
    // Twelve characters and four zero bytes make 16, so the padding is checked too.
    EXPECT_EQ(std::memcmp(vendor, "AnyVendorCPU\0\0\0\0", 16), 0);
}

TEST_F(ProcessorQueryTest, AsksTheProcessorAgainAtEveryCall) {
    ASSERT_EQ(queryProcessor(state, info, nullptr), success);
    EXPECT_EQ(info[4], 1);
    processor.leaf1.edx = 0;  // the processor's answer, not the flag kept at start-up
    ASSERT_EQ(queryProcessor(state, info, nullptr), success);
    EXPECT_EQ(info[3], 0);
    EXPECT_EQ(info[4], 0);
    EXPECT_EQ(state.cpu.mmxPresent, 1u);
}

TEST_F(ProcessorQueryTest, WithoutAVendorBufferFillsOnlyTheInfoArray) {
    ASSERT_EQ(queryProcessor(state, info, nullptr), success);
    EXPECT_EQ(info[0], static_cast<int32_t>(0xFFFFFF09u));
    for (unsigned char b : vendor) EXPECT_EQ(b, 0xEE);
}

TEST_F(ProcessorQueryTest, RefusalsWriteNothing) {
    const auto expectUntouched = [this] {
        for (int32_t v : info) EXPECT_EQ(v, -1);
        for (unsigned char b : vendor) EXPECT_EQ(b, 0xEE);
    };
    EXPECT_EQ(queryProcessor(state, nullptr, vendor), refused);
    expectUntouched();

    restartOn(processorWithoutCpuid());
    EXPECT_EQ(queryProcessor(state, info, vendor), refused);
    EXPECT_EQ(queryProcessor(state, info, nullptr), refused);
    expectUntouched();
    // The CPUID instruction would fault on such a processor, so the refusal must come before it.
    EXPECT_EQ(processor.cpuidCalls, 0);
}

TEST_F(ProcessorQueryTest, WithoutMmxStillAnswers) {
    restartOn(processorWithoutMmx());
    ASSERT_EQ(queryProcessor(state, info, vendor), success);
    EXPECT_EQ(info[4], 0);
}

}  // namespace
}  // namespace korvan::test
