#include <gtest/gtest.h>

#include "cpu/processor.h"
#include "core/pass_table.h"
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
    // The flag keeps the mask of bit 21, the ID bit of EFLAGS, rather than 1.
    EXPECT_EQ(state.cpu.cpuidPresent, 0x200000u);
    EXPECT_EQ(state.cpu.mmxPresent, 1u);
    expectRestOfStateZero(state);
}

TEST(StartUp, ReadsTheProcessorItIsGiven) {
    struct Case {
        const char* name;
        FakeProcessor processor;
        uint32_t cpuidPresent, mmxPresent;
        int cpuidCalls;  // -1: any
    };
    const Case cases[] = {
        {"with CPUID and MMX", FakeProcessor{}, 0x200000, 1, -1},
        {"without CPUID", processorWithoutCpuid(), 0, 0, 0},
        {"without MMX", processorWithoutMmx(), 0x200000, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KorvanState state{};
        startUp(state, c.processor);
        EXPECT_EQ(state.cpu.cpuidPresent, c.cpuidPresent);
        EXPECT_EQ(state.cpu.mmxPresent, c.mmxPresent);
        // Without CPUID the count must be 0, since the instruction would fault there; -1 skips the
        // check for the other processors.
        if (c.cpuidCalls >= 0) EXPECT_EQ(c.processor.cpuidCalls, c.cpuidCalls);
        expectRestOfStateZero(state);
    }
}

TEST(StartUp, ChoosesTheWidestSetThatTheSystemSaves) {
    constexpr uint32_t sse2 = 1u << sse2FeatureBit, osxsave = 1u << osxsaveFeatureBit, avx = 1u << avxFeatureBit;
    constexpr uint32_t mmx = 1u << mmxFeatureBit, avx2 = 1u << avx2FeatureBit;
    struct Case {
        const char* name;
        uint32_t edx, ecx, leaf7ebx, highestLeaf;
        uint64_t xcr0;
        InstructionSet set;
    };
    const Case cases[] = {
        {"everything", mmx | sse2, osxsave | avx, avx2, 7, 0x7, InstructionSet::avx2},
        {"no SSE2", mmx, osxsave | avx, avx2, 7, 0x7, InstructionSet::mmx},
        {"no MMX", sse2, osxsave | avx, avx2, 7, 0x7, InstructionSet::mmx},
        {"SSE2 only", mmx | sse2, 0, 0, 1, 0, InstructionSet::sse2},
        {"AVX2 but the system saves no YMM state", mmx | sse2, osxsave | avx, avx2, 7, 0x3, InstructionSet::sse2},
        {"AVX2 without OSXSAVE", mmx | sse2, avx, avx2, 7, 0x7, InstructionSet::sse2},
        {"AVX without AVX2", mmx | sse2, osxsave | avx, 0, 7, 0x7, InstructionSet::sse2},
        {"no leaf 7", mmx | sse2, osxsave | avx, avx2, 6, 0x7, InstructionSet::sse2},
        // Wider state saved, and leaf 7 bits of wider sets reported, choose AVX2 all the same.
        {"AVX2, the system saving wider state too", mmx | sse2, osxsave | avx, avx2 | 1u << 16 | 1u << 30, 7, 0xE7,
         InstructionSet::avx2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProcessor p;
        p.leaf1.edx = c.edx;
        p.leaf1.ecx = c.ecx;
        p.leaf7.ebx = c.leaf7ebx;
        p.leaf0.eax = c.highestLeaf;
        p.xcr0 = c.xcr0;
        KorvanState state{};
        startUp(state, p);
        EXPECT_EQ(state.instructionSet, c.set);
        // XGETBV faults unless the system has turned it on.
        if ((c.ecx & osxsave) == 0) EXPECT_EQ(p.xcr0Reads, 0);
        // The flags that scripts see do not depend on the kernels chosen.
        EXPECT_EQ(state.cpu.mmxPresent, (c.edx & mmx) != 0 ? 1u : 0u);
    }
}

TEST_F(CoreTest, WithoutMmxNoScreenCanBeRegistered) {
    // Here the refusal rests on the flag that start-up itself found, not on one cleared by hand.
    restartOn(processorWithoutMmx());
    TestScreen screen(8, 1);
    EXPECT_EQ(registerScreen(state, screen.screen()), refused);
    EXPECT_EQ(state.slots.slots[0].inUse, 0);
}

}  // namespace
}  // namespace korvan::test
