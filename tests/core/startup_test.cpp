#include <gtest/gtest.h>

#include "cpu/processor.h"
#include "frame/startup.h"
#include "slots/slot_table.h"
#include "support/core_fixture.h"

namespace korvan::test {
namespace {

// After start-up and before any call, nothing but the processor flags is set.
void expectRestOfStateZero(const KorvanState& state) {
    for (const ScreenSlot& slot : state.slots.slots) EXPECT_EQ(slot.inUse, 0);
    EXPECT_EQ(state.region.enabled, 0);
    EXPECT_EQ(state.region.width, 0);
    EXPECT_EQ(state.region.height, 0);
    for (unsigned char b : state.pattern.bytes) EXPECT_EQ(b, 0);
}

TEST(StartUp, OnThisProcessorFindsCpuidAndMmx) {
    KorvanState state{};
    startUp(state, realProcessor());
    EXPECT_EQ(state.cpu.cpuidPresent, 0x200000u);
    EXPECT_EQ(state.cpu.mmxPresent, 1u);
    expectRestOfStateZero(state);
}

TEST(StartUp, ReadsTheProcessorItIsGiven) {
    struct Case {
        const char* name;
        FakeProcessor processor;
        uint32_t cpuidPresent, mmxPresent;
        int cpuidCalls;
    };
    const Case cases[] = {
        {"with CPUID and MMX", FakeProcessor{}, 0x200000, 1, 1},
        {"without CPUID", processorWithoutCpuid(), 0, 0, 0},
        {"without MMX", processorWithoutMmx(), 0x200000, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KorvanState state{};
        startUp(state, c.processor);
        EXPECT_EQ(state.cpu.cpuidPresent, c.cpuidPresent);
        EXPECT_EQ(state.cpu.mmxPresent, c.mmxPresent);
        EXPECT_EQ(c.processor.cpuidCalls, c.cpuidCalls);
        expectRestOfStateZero(state);
    }
}

TEST_F(CoreTest, WithoutMmxNoScreenCanBeRegistered) {
    restartOn(processorWithoutMmx());
    TestScreen screen(8, 1);
    EXPECT_EQ(registerScreen(state, screen.screen()), refused);
    EXPECT_EQ(state.slots.slots[0].inUse, 0);
}

}  // namespace
}  // namespace korvan::test
