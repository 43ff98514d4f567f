#include "dll/simulated_processor.h"

#include <windows.h>

#include <cpuid.h>

#include <cstdlib>
#include <cstring>

namespace korvan::test {
namespace {

// The features that the simulations take away, and those of the processors they make.
constexpr uint32_t mmxBit = 1u << 23, sse2Bit = 1u << 26;     // leaf 1, EDX
constexpr uint32_t osxsaveBit = 1u << 27, avxBit = 1u << 28;  // leaf 1, ECX
constexpr uint32_t avx2Bit = 1u << 5;                         // leaf 7, EBX
constexpr uint32_t pentiumFeatures = 0x000001BF;  // FPU, VME, DE, PSE, TSC, MSR, MCE and CX8: no CMOV
constexpr uint32_t idFlag = 0x200000, trapFlag = 0x100;

const Simulation simulations[] = {
    {"as-is", "this processor, its CPUID answered unchanged", KernelSet::none},
    {"no-avx2", "this processor without AVX2", KernelSet::sse2},
    {"no-sse2", "this processor without SSE2", KernelSet::mmx},
    {"pentium-mmx", "a Pentium with MMX (family 5, model 4, no CMOV, nothing after MMX)", KernelSet::mmx, 0x543},
    {"no-mmx", "a Pentium without MMX (family 5, model 2)", KernelSet::none, 0x52C},
    {"no-cpuid", "a processor without CPUID, whose EFLAGS ID bit keeps its value", KernelSet::none, 0, 0, false},
    {"avx2-without-osxsave", "this processor reporting AVX2 but not that the system saves the YMM registers",
     KernelSet::sse2},
    {"avx2-without-ymm-state", "this processor, its system saving the x87 and XMM registers but not the YMM ones",
     KernelSet::sse2, 0, 0x3},
};

const Simulation* active = nullptr;
std::string unavailable;
void (*answeredHook)(uintptr_t) = nullptr;

CpuidAnswer executeCpuid(uint32_t leaf, uint32_t subleaf) {
    CpuidAnswer r;
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
}

uint64_t executeXgetbv(uint32_t index) {
    uint32_t low, high;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(index));
    return (uint64_t{high} << 32) | low;
}

// The simulated processor's answer, from this processor's.
CpuidAnswer simulatedCpuid(const Simulation& s, uint32_t leaf, uint32_t subleaf) {
    if (!s.hasCpuid) return {0, 0, 0, 0};
    CpuidAnswer r = executeCpuid(leaf, subleaf);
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

// The loader's notice of a library mapped or unmapped (LdrRegisterDllNotification's), as
// the system documents it.
struct CountedString {
    USHORT length, maximumLength;
    const wchar_t* buffer;
};
struct DllNotice {
    ULONG flags;
    const CountedString* fullName;
    const CountedString* baseName;
    void* base;
    ULONG sizeOfImage;
};
constexpr ULONG libraryMapped = 1, libraryUnmapped = 2;
using NoticeCallback = void(NTAPI*)(ULONG reason, const DllNotice* notice, void* context);
using RegisterForNotices = LONG(NTAPI*)(ULONG flags, NoticeCallback callback, void* context, void** cookie);

// An instruction of the library that start-up executed and the handler answered.
struct Site {
    uintptr_t at;
    bool xgetbv;  // else CPUID
};

// The library's image and how its start-up is being stepped.
struct Stepping {
    uintptr_t begin = 0, end = 0;
    DWORD thread = 0;
    bool on = false, entered = false;
    Site sites[32];
    uint32_t siteCount = 0;
    LARGE_INTEGER started{};
    SteppedLoad load;
};
Stepping stepping;
// A load that never reaches the library's entry point stops being stepped after this many steps.
constexpr uint32_t stepLimit = 1000000;

bool inside(uintptr_t at) { return at >= stepping.begin && at < stepping.end; }

const Site* siteAt(uintptr_t at) {
    for (uint32_t i = 0; i < stepping.siteCount; ++i)
        if (stepping.sites[i].at == at) return &stepping.sites[i];
    return nullptr;
}

void remember(uintptr_t at, bool xgetbv) {
    if (siteAt(at) == nullptr && stepping.siteCount < sizeof stepping.sites / sizeof stepping.sites[0])
        stepping.sites[stepping.siteCount++] = {at, xgetbv};
}

// Answers CPUID or XGETBV as the simulated processor and moves past it.
void answer(CONTEXT& context, bool xgetbv) {
    if (xgetbv) {
        const uint64_t value = active->xcr0 != 0 ? active->xcr0 : executeXgetbv(context.Ecx);
        context.Eax = static_cast<DWORD>(value), context.Edx = static_cast<DWORD>(value >> 32);
        context.Eip += 3;
        return;
    }
    const CpuidAnswer r = simulatedCpuid(*active, context.Eax, context.Ecx);
    context.Eax = r.eax, context.Ebx = r.ebx, context.Ecx = r.ecx, context.Edx = r.edx;
    context.Eip += 2;
}

// During start-up, the library's instruction about to run: CPUID and XGETBV are answered
// (several in a row, if need be), and a POPF keeps the ID bit where there is no CPUID.
void beforeLibraryInstruction(CONTEXT& context) {
    for (;;) {
        const auto* code = reinterpret_cast<const unsigned char*>(context.Eip);
        const bool cpuid = code[0] == 0x0F && code[1] == 0xA2;
        const bool xgetbv = code[0] == 0x0F && code[1] == 0x01 && code[2] == 0xD0;
        if (!cpuid && !xgetbv) break;
        remember(context.Eip, xgetbv);
        if (cpuid && !active->hasCpuid) ++stepping.load.cpuidWithoutIt;
        ++(xgetbv ? stepping.load.xgetbvAnswered : stepping.load.cpuidAnswered);
        answer(context, xgetbv);
    }
    if (!active->hasCpuid && *reinterpret_cast<const unsigned char*>(context.Eip) == 0x9D) {
        auto* popped = reinterpret_cast<uint32_t*>(context.Esp);
        if (((*popped ^ context.EFlags) & idFlag) != 0) ++stepping.load.idFlagHeld;
        *popped = (*popped & ~idFlag) | (context.EFlags & idFlag);
    }
}

// Start-up over: UD2 over every instruction answered, so that its later runs fault.
void overwriteSites() {
    for (uint32_t i = 0; i < stepping.siteCount; ++i) {
        auto* code = reinterpret_cast<unsigned char*>(stepping.sites[i].at);
        DWORD previous;
        if (!VirtualProtect(code, 2, PAGE_EXECUTE_READWRITE, &previous)) continue;
        code[0] = 0x0F, code[1] = 0x0B;
        VirtualProtect(code, 2, previous, &previous);
        ++stepping.load.sitesOverwritten;
    }
    FlushInstructionCache(GetCurrentProcess(), reinterpret_cast<void*>(stepping.begin), stepping.end - stepping.begin);
}

void stopStepping() {
    stepping.on = false;
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    stepping.load.milliseconds = 1000.0 * static_cast<double>(now.QuadPart - stepping.started.QuadPart) /
                                 static_cast<double>(frequency.QuadPart);
}

LONG CALLBACK simulate(EXCEPTION_POINTERS* exception) {
    CONTEXT& context = *exception->ContextRecord;
    const DWORD kind = exception->ExceptionRecord->ExceptionCode;
    if (kind == EXCEPTION_SINGLE_STEP && stepping.on && GetCurrentThreadId() == stepping.thread) {
        ++stepping.load.steps;
        if (inside(context.Eip)) {
            stepping.entered = true;
            ++stepping.load.stepsInLibrary;
            beforeLibraryInstruction(context);
        } else if (stepping.entered) {  // the entry point has returned to the loader
            stepping.load.returned = true;
            stopStepping();
            overwriteSites();
            return EXCEPTION_CONTINUE_EXECUTION;
        } else if (stepping.load.steps >= stepLimit) {
            stopStepping();
            return EXCEPTION_CONTINUE_EXECUTION;
        }
        context.EFlags |= trapFlag;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (kind == EXCEPTION_ILLEGAL_INSTRUCTION && inside(context.Eip)) {
        const Site* site = siteAt(context.Eip);
        if (site == nullptr) return EXCEPTION_CONTINUE_SEARCH;
        answer(context, site->xgetbv);
        if (answeredHook != nullptr) answeredHook(context.Eip);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

bool isTheLibrary(const DllNotice* notice) {
    const CountedString* name = notice->baseName;
    return name != nullptr && name->length == 20 && _wcsnicmp(name->buffer, L"Korvan.dll", 10) == 0;
}

// The loader's notice: Korvan.dll is mapped and none of its code has run. From here to
// its entry point's return, this thread runs with the trap flag set.
void NTAPI onLibraryNotice(ULONG reason, const DllNotice* notice, void*) {
    if (!isTheLibrary(notice)) return;
    if (reason == libraryUnmapped) {
        stepping.begin = stepping.end = 0;
        stepping.siteCount = 0;
        return;
    }
    if (reason != libraryMapped) return;
    const uint32_t loads = stepping.load.loads + 1;
    stepping.load = SteppedLoad{};
    stepping.load.loads = loads;
    stepping.begin = reinterpret_cast<uintptr_t>(notice->base);
    stepping.end = stepping.begin + notice->sizeOfImage;
    stepping.siteCount = 0;
    stepping.thread = GetCurrentThreadId();
    stepping.entered = false;
    QueryPerformanceCounter(&stepping.started);
    stepping.on = true;
    asm volatile("pushfl\n\torl %0, (%%esp)\n\tpopfl" : : "i"(trapFlag) : "cc", "memory");
}

// Starts the simulation that the environment asks for, before anything loads the library.
[[maybe_unused]] const bool started = [] {
    const char* name = std::getenv("KORVAN_SIMULATED_PROCESSOR");
    if (name == nullptr || *name == 0) return false;
    static Simulation asIs;
    for (const Simulation& s : simulations) {
        if (std::strcmp(s.name, name) != 0) continue;
        active = &s;
        if (std::strcmp(name, "as-is") == 0) {
            asIs = s;
            asIs.set = setOfThisProcessor();
            active = &asIs;
        }
    }
    if (active == nullptr) {
        unavailable = std::string("there is no simulated processor called \"") + name + "\"";
        return false;
    }
    const auto registerForNotices = reinterpret_cast<RegisterForNotices>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "LdrRegisterDllNotification")));
    void* cookie = nullptr;
    if (registerForNotices == nullptr || registerForNotices(0, onLibraryNotice, nullptr, &cookie) != 0) {
        unavailable = "this system's loader gives no notice of the libraries it maps (LdrRegisterDllNotification)";
        active = nullptr;
        return false;
    }
    AddVectoredExceptionHandler(1, simulate);
    return true;
}();

}  // namespace

const Simulation* activeSimulation() { return active; }
const std::string& simulationUnavailable() { return unavailable; }
const SteppedLoad& lastSteppedLoad() { return stepping.load; }
void onInstructionAnswered(void (*hook)(uintptr_t)) { answeredHook = hook; }

CpuidAnswer cpuidAsTheLibrarySeesIt(uint32_t leaf) {
    return active != nullptr ? simulatedCpuid(*active, leaf, 0) : executeCpuid(leaf, 0);
}

KernelSet setOfThisProcessor() {
    const CpuidAnswer leaf1 = executeCpuid(1, 0);
    if ((leaf1.edx & mmxBit) == 0) return KernelSet::none;
    if ((leaf1.edx & sse2Bit) == 0) return KernelSet::mmx;
    if (realProcessorRunsAvx() && executeCpuid(0, 0).eax >= 7 && (executeCpuid(7, 0).ebx & avx2Bit) != 0)
        return KernelSet::avx2;
    return KernelSet::sse2;
}

bool realProcessorRunsAvx() {
    const CpuidAnswer leaf1 = executeCpuid(1, 0);
    if ((leaf1.ecx & osxsaveBit) == 0 || (leaf1.ecx & avxBit) == 0) return false;
    return (executeXgetbv(0) & 6) == 6;
}

}  // namespace korvan::test
