#include "dll/simulated_processor.h"

#include <windows.h>

#include <cpuid.h>

#include <cstdlib>
#include <cstring>

namespace korvan::test {
namespace {

// The features that the simulations take away, and those of the two processors they make.
constexpr uint32_t mmxBit = 1u << 23, sse2Bit = 1u << 26;  // leaf 1, EDX
constexpr uint32_t osxsaveBit = 1u << 27, avxBit = 1u << 28;  // leaf 1, ECX
constexpr uint32_t avx2Bit = 1u << 5;  // leaf 7, EBX
constexpr uint32_t pentiumFeatures = 0x000001BF;  // FPU, VME, DE, PSE, TSC, MSR, MCE and CX8: no CMOV

const Simulation simulations[] = {
    {"as-is", "this processor, its CPUID trapped and answered unchanged", ExpectedSet::none, 0},
    {"no-avx2", "this processor without AVX2", ExpectedSet::sse2, 0},
    {"no-sse2", "this processor without SSE2", ExpectedSet::mmx, 0},
    {"pentium-mmx", "a Pentium with MMX (family 5, model 4, no CMOV, nothing after MMX)", ExpectedSet::mmx, 0x543},
    {"no-mmx", "a Pentium without MMX (family 5, model 2)", ExpectedSet::none, 0x52C},
    {"avx2-without-osxsave", "this processor reporting AVX2 but not that the system saves the YMM registers",
     ExpectedSet::sse2, 0},
    {"avx2-without-ymm-state", "this processor, its system saving the x87 and XMM registers but not the YMM ones",
     ExpectedSet::sse2, 0, 0x3},
};

// Linux's arch_prctl, reached from the Windows program as a 32-bit system call: whether
// CPUID faults in this thread.
int setCpuidFaulting(bool faulting) {
    constexpr int archPrctl = 384, archSetCpuid = 0x1012;
    int result;
    asm volatile("int $0x80" : "=a"(result) : "a"(archPrctl), "b"(archSetCpuid), "c"(faulting ? 0 : 1) : "memory");
    return result;
}

const Simulation* active = nullptr;
std::string unavailable;
volatile uint32_t trapped = 0;
bool trapping = false;
void (*answeredHook)(uintptr_t) = nullptr;

RealCpuid executeCpuid(uint32_t leaf, uint32_t subleaf) {
    RealCpuid r;
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
}

// The simulated processor's answer, from this processor's.
RealCpuid simulatedCpuid(const Simulation& s, uint32_t leaf, uint32_t subleaf) {
    RealCpuid r = executeCpuid(leaf, subleaf);
    const std::string name = s.name;
    if (s.signature != 0) {  // a processor of the 1990s: leaves 0 and 1, and the vendor of this one
        if (leaf == 0) return {1, r.ebx, r.ecx, r.edx};
        if (leaf == 1) return {s.signature, 0, 0, pentiumFeatures | (name == "pentium-mmx" ? mmxBit : 0)};
        return {0, 0, 0, 0};
    }
    if (name == "no-avx2" && leaf == 7) r.ebx &= ~avx2Bit;
    if (name == "no-sse2" && leaf == 1) r.edx &= ~sse2Bit;
    if (name == "avx2-without-osxsave" && leaf == 1) r.ecx &= ~osxsaveBit;
    return r;
}

// Answers a trapped CPUID as the simulated processor, and steps over its two bytes.
LONG CALLBACK answerCpuid(EXCEPTION_POINTERS* exception) {
    CONTEXT& context = *exception->ContextRecord;
    const auto* code = reinterpret_cast<const unsigned char*>(context.Eip);
    const DWORD kind = exception->ExceptionRecord->ExceptionCode;
    if (!trapping || (kind != EXCEPTION_ACCESS_VIOLATION && kind != EXCEPTION_PRIV_INSTRUCTION) || code[0] != 0x0F ||
        code[1] != 0xA2)
        return EXCEPTION_CONTINUE_SEARCH;
    setCpuidFaulting(false);
    const RealCpuid r = simulatedCpuid(*active, context.Eax, context.Ecx);
    setCpuidFaulting(true);
    context.Eax = r.eax, context.Ebx = r.ebx, context.Ecx = r.ecx, context.Edx = r.edx;
    context.Eip += 2;
    ++trapped;
    if (answeredHook != nullptr) answeredHook(context.Eip);
    return EXCEPTION_CONTINUE_EXECUTION;
}

DWORD WINAPI endAtOnce(LPVOID) { return 0; }

ExpectedSet realSet() {
    const RealCpuid leaf1 = executeCpuid(1, 0);
    if ((leaf1.edx & mmxBit) == 0) return ExpectedSet::none;
    if ((leaf1.edx & sse2Bit) == 0) return ExpectedSet::mmx;
    if (realProcessorRunsAvx() && executeCpuid(0, 0).eax >= 7 && (executeCpuid(7, 0).ebx & avx2Bit) != 0)
        return ExpectedSet::avx2;
    return ExpectedSet::sse2;
}

// Starts the simulation that the environment asks for, before any test runs.
[[maybe_unused]] const bool started = [] {
    const char* name = std::getenv("KORVAN_SIMULATED_PROCESSOR");
    if (name == nullptr || *name == 0) return false;
    static Simulation asIs;
    for (const Simulation& s : simulations) {
        if (std::strcmp(s.name, name) != 0) continue;
        active = &s;
        if (std::strcmp(name, "as-is") == 0) {
            asIs = s;
            asIs.set = realSet();
            active = &asIs;
        }
    }
    if (active == nullptr) {
        unavailable = std::string("there is no simulated processor called \"") + name + "\"";
        return false;
    }
    // A thread that ends has the system's C library load its unwinder, whose start-up
    // executes CPUID where no handler of this program can answer it: one thread ends here,
    // before the trap, so that threads that end later (Wine starts some) find it loaded.
    HANDLE thread = CreateThread(nullptr, 0, endAtOnce, nullptr, 0, nullptr);
    if (thread != nullptr) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    AddVectoredExceptionHandler(1, answerCpuid);
    trapping = true;
    if (setCpuidFaulting(true) != 0) {
        trapping = false;
        unavailable = "the system does not let this process trap CPUID (Linux's CPUID faulting, on this processor)";
        active = nullptr;
        return false;
    }
    // Wine's own code on the way out executes CPUID where no handler of this program sees it.
    std::atexit([] {
        trapping = false;
        setCpuidFaulting(false);
    });
    return true;
}();

}  // namespace

const char* expectedSetName(ExpectedSet set) {
    switch (set) {
        case ExpectedSet::none: return "no kernels";
        case ExpectedSet::mmx: return "the MMX kernels";
        case ExpectedSet::sse2: return "the SSE2 kernels";
        case ExpectedSet::avx2: return "the AVX2 kernels";
    }
    return "?";
}

const Simulation* activeSimulation() { return active; }
const std::string& simulationUnavailable() { return unavailable; }
uint32_t trappedCpuidCount() { return trapped; }
void onCpuidAnswered(void (*hook)(uintptr_t)) { answeredHook = hook; }

RealCpuid realCpuid(uint32_t leaf) {
    if (!trapping) return executeCpuid(leaf, 0);
    setCpuidFaulting(false);
    const RealCpuid r = executeCpuid(leaf, 0);
    setCpuidFaulting(true);
    return r;
}

bool realProcessorRunsAvx() {
    const RealCpuid leaf1 = realCpuid(1);
    if ((leaf1.ecx & osxsaveBit) == 0 || (leaf1.ecx & avxBit) == 0) return false;
    uint32_t low, high;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & 6) == 6;
}

}  // namespace korvan::test
