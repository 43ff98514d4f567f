// A processor whose identification the test chooses.
#pragma once

#include "cpu/processor.h"

namespace korvan::test {

class FakeProcessor final : public Processor {
public:
    uint32_t idFlagChange = idFlag;
    CpuidRegisters leaf0{7, 0x56796E41, 0x55504372, 0x6F646E65};  // "AnyVendorCPU" in EBX, EDX, ECX
    CpuidRegisters leaf1{0x000306A9, 0, 0, 1u << mmxFeatureBit};
    CpuidRegisters leaf7{0, 0, 0, 0};
    uint64_t xcr0 = 0;
    mutable int cpuidCalls = 0;
    mutable int xcr0Reads = 0;

    uint32_t flipIdFlag() const override { return idFlagChange; }
    CpuidRegisters cpuid(uint32_t leaf) const override {
        ++cpuidCalls;
        return leaf == 0 ? leaf0 : leaf == 7 ? leaf7 : leaf1;
    }
    uint64_t readXcr0() const override {
        ++xcr0Reads;
        return xcr0;
    }
};

// A processor without the CPUID instruction.
inline FakeProcessor processorWithoutCpuid() {
    FakeProcessor p;
    p.idFlagChange = 0;
    return p;
}

// A processor with CPUID that does not report MMX.
inline FakeProcessor processorWithoutMmx() {
    FakeProcessor p;
    p.leaf1.edx = 0;
    return p;
}

}  // namespace korvan::test
