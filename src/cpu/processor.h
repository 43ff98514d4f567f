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
    // Executes CPUID for one leaf (sub-leaf 0).
    virtual CpuidRegisters cpuid(uint32_t leaf) const = 0;
    // Reads the extended control register XCR0; only when CPUID reports OSXSAVE.
    virtual uint64_t readXcr0() const = 0;

protected:
    ~Processor() = default;
};

// The processor this code runs on.
const Processor& realProcessor();

constexpr uint32_t idFlag = 0x200000;
constexpr uint32_t mmxFeatureBit = 23;    // leaf 1, EDX
constexpr uint32_t sse2FeatureBit = 26;   // leaf 1, EDX
constexpr uint32_t osxsaveFeatureBit = 27;  // leaf 1, ECX: the system saves the extended state
constexpr uint32_t avxFeatureBit = 28;    // leaf 1, ECX
constexpr uint32_t avx2FeatureBit = 5;    // leaf 7, EBX
constexpr uint64_t xcr0VectorState = 0x6; // XCR0: the system saves the XMM and YMM registers

}  // namespace korvan
