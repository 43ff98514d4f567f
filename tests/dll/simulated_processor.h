// Another processor than this one, as the test program and the library that it loads see
// it. With KORVAN_SIMULATED_PROCESSOR set to a simulation's name, the program asks Linux,
// before any test runs, to make CPUID fault in its thread; Wine hands the fault to the
// program as an access violation, and a vectored exception handler answers the CPUID with
// the simulated processor's features and steps over it.
#pragma once

#include <cstdint>
#include <string>

namespace korvan::test {

// The kernels that a library on a processor would choose; none where it has no MMX.
enum class ExpectedSet { none, mmx, sse2, avx2 };

const char* expectedSetName(ExpectedSet set);

struct Simulation {
    const char* name;       // the value of KORVAN_SIMULATED_PROCESSOR
    const char* processor;  // what it is, for messages
    ExpectedSet set;        // what the library must choose on it; for "as-is", what this processor has
    // Leaf 1's EAX, or 0 to leave this processor's.
    uint32_t signature;
    // XCR0 as XGETBV answers it, or 0 to leave this system's. XGETBV does not fault, so
    // the tests answer it by running start-up again single-stepped (SimulatedProcessorTest).
    uint32_t xcr0 = 0;
};

// The simulation this program runs on, or null when it runs on this processor untrapped.
const Simulation* activeSimulation();

// Why the simulation asked for cannot run (empty when it runs, or none was asked for).
const std::string& simulationUnavailable();

// The CPUID instructions trapped and answered since the program started.
uint32_t trappedCpuidCount();

// Called with the address after each trapped CPUID that has been answered, so that a
// trace of single steps sees the instruction there, which runs before the next step traps.
void onCpuidAnswered(void (*hook)(uintptr_t next));

// This processor's answer for a leaf, sub-leaf 0, whether or not CPUID is trapped.
struct RealCpuid {
    uint32_t eax, ebx, ecx, edx;
};
RealCpuid realCpuid(uint32_t leaf);

// Whether this processor and its system run AVX code, whatever the simulation hides.
bool realProcessorRunsAvx();

}  // namespace korvan::test
