// The processor's answers to the identification instructions, behind an interface
// so that start-up and the processor query can be run as other processors would.
#pragma once

#include <cstdint>

namespace korvan {

struct CpuidRegisters {
    uint32_t eax, ebx, ecx, edx;
};

class Processor {
public:
    // Flips the EFLAGS ID bit and gives the bits that changed (0x200000 when CPUID exists).
    virtual uint32_t flipIdFlag() const = 0;
    // Executes CPUID for one leaf.
    virtual CpuidRegisters cpuid(uint32_t leaf) const = 0;

protected:
    ~Processor() = default;
};

// The processor this code runs on.
const Processor& realProcessor();

constexpr uint32_t idFlag = 0x200000;
constexpr uint32_t mmxFeatureBit = 23;

}  // namespace korvan
