// A processor whose identification the test chooses.
#pragma once

#include "cpu/processor.h"

namespace korvan::test {

class FakeProcessor final : public Processor {
public:
    uint32_t idFlagChange = idFlag;
    CpuidRegisters leaf0{1, 0x56796E41, 0x55504372, 0x6F646E65};  // "AnyVendorCPU" in EBX, EDX, ECX
    CpuidRegisters leaf1{0x000306A9, 0, 0, 1u << mmxFeatureBit};
    mutable int cpuidCalls = 0;

    uint32_t flipIdFlag() const override { return idFlagChange; }
    CpuidRegisters cpuid(uint32_t leaf) const override {
        ++cpuidCalls;
        return leaf == 0 ? leaf0 : leaf1;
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
