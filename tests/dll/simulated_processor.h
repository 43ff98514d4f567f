// Another processor than this one, as Korvan.dll sees it. With KORVAN_SIMULATED_PROCESSOR
// set to a simulation's name, the program registers, before anything else runs, for the
// loader's notice of each library it maps. When Korvan.dll is mapped, before any of its code
// runs, the loading thread runs with the trap flag set until the library's entry point has
// returned; a vectored exception handler answers each CPUID and XGETBV inside the library's
// image as the simulated processor would and steps over it, and holds the EFLAGS ID bit
// where the simulated processor has no CPUID. Start-up over, those instructions are
// overwritten with UD2, whose faults the handler answers the same way: every later call, on
// every thread, sees the same processor, and a library loaded again is stepped again.
#pragma once

#include <cstdint>
#include <string>

#include "check/kernel_marks.h"

namespace korvan::test {

using check::KernelSet;

struct Simulation {
    const char* name;       // the value of KORVAN_SIMULATED_PROCESSOR
    const char* processor;  // what it is, for messages
    KernelSet set;          // what the library must choose on it; for "as-is", what this processor has
    // Leaf 1's EAX, or 0 to leave this processor's.
    uint32_t signature = 0;
    // XCR0 as XGETBV answers it, or 0 to leave this system's.
    uint32_t xcr0 = 0;
    bool hasCpuid = true;  // false: the ID bit keeps its value, as on a processor before CPUID
};

// The simulation this program runs on, or null when it runs on this processor as it is.
const Simulation* activeSimulation();

// Why the simulation asked for cannot run (empty when it runs, or none was asked for).
const std::string& simulationUnavailable();

// How the library's start-up was stepped, at its last load.
struct SteppedLoad {
    uint32_t loads = 0;            // loads of Korvan.dll stepped since the program started
    uint32_t steps = 0;            // single steps from the loader's notice to the entry point's return
    uint32_t stepsInLibrary = 0;   // of these, the library's own instructions
    uint32_t cpuidAnswered = 0, xgetbvAnswered = 0;
    uint32_t idFlagHeld = 0;       // POPFs whose change of the ID bit was undone
    uint32_t cpuidWithoutIt = 0;   // CPUIDs executed where the simulated processor has none
    uint32_t sitesOverwritten = 0; // CPUIDs and XGETBVs turned into UD2 after start-up
    bool returned = false;         // the entry point returned, and stepping stopped there
    double milliseconds = 0;       // from the notice to the entry point's return
};
const SteppedLoad& lastSteppedLoad();

// Called with the address after each instruction answered at an overwritten place, so that a
// trace of single steps sees the instruction there, which runs before the next step traps.
void onInstructionAnswered(void (*hook)(uintptr_t next));

struct CpuidAnswer {
    uint32_t eax, ebx, ecx, edx;
};
// The answer that the library gets for a leaf: the simulated processor's, or this one's.
CpuidAnswer cpuidAsTheLibrarySeesIt(uint32_t leaf);

// Whether this processor and its system run AVX code, whatever the simulation hides.
bool realProcessorRunsAvx();

// The kernels that the library chooses on this processor as it is.
KernelSet setOfThisProcessor();

}  // namespace korvan::test
