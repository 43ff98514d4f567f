// The real library on the processor that the program simulates (see simulated_processor.h),
// or on this one: which kernels it chose, seen from the registers that a call leaves
// changed; what it reports, on any thread and after a reload; and, on a Pentium with MMX,
// every instruction it executes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "check/kernel_marks.h"
#include "dll/korvan_dll.h"
#include "dll/later_instructions.h"
#include "dll/simulated_processor.h"
#include "support/test_screen.h"

namespace korvan::test {
namespace {

// The set that the library must choose here.
KernelSet expectedHere() {
    const Simulation* s = activeSimulation();
    return s != nullptr ? s->set : setOfThisProcessor();
}

std::string processorHere() {
    const Simulation* s = activeSimulation();
    return s != nullptr ? s->processor : "this processor, as it is";
}

// A single-stepped call: every instruction that the library executes is looked at before
// it runs, and the first few beyond a Pentium with MMX are kept.
struct Trace {
    uintptr_t begin = 0, end = 0;  // the library's image
    bool stepping = false;
    uint32_t steps = 0;
    std::vector<std::string> later;
};
Trace* activeTrace = nullptr;

void inspect(Trace& trace, uintptr_t at) {
    ++trace.steps;
    if (const char* kind = laterInstruction(reinterpret_cast<const unsigned char*>(at))) {
        if (trace.later.size() < 8) {
            std::ostringstream line;
            line << kind << " at Korvan.dll+0x" << std::hex << (at - trace.begin);
            trace.later.push_back(line.str());
        }
    }
}

void inspectAfterAnswer(uintptr_t at) {
    Trace* trace = activeTrace;
    if (trace != nullptr && trace->stepping && at >= trace->begin && at < trace->end) inspect(*trace, at);
}

LONG CALLBACK stepOnce(EXCEPTION_POINTERS* exception) {
    CONTEXT& context = *exception->ContextRecord;
    Trace* trace = activeTrace;
    if (trace == nullptr || !trace->stepping) return EXCEPTION_CONTINUE_SEARCH;
    const DWORD kind = exception->ExceptionRecord->ExceptionCode;
    const uintptr_t at = context.Eip;
    const bool inside = at >= trace->begin && at < trace->end;
    if (kind == EXCEPTION_SINGLE_STEP) {
        if (inside) {
            inspect(*trace, at);
            context.EFlags |= 0x100;
        } else {
            trace->stepping = false;  // back in the caller
        }
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// Calls `function` with the trap flag set, so that each of its instructions traps.
int32_t stepThrough(const void* function, const int32_t (&arguments)[4]) {
    int32_t result;
    asm volatile(
        "movl %%esp, %%esi\n\t"
        "pushl 12(%%edi)\n\tpushl 8(%%edi)\n\tpushl 4(%%edi)\n\tpushl (%%edi)\n\t"
        "pushfl\n\t"
        "orl $0x100, (%%esp)\n\t"
        "popfl\n\t"
        "call *%%ebx\n\t"
        "movl %%esi, %%esp"
        : "=a"(result)
        : "b"(function), "D"(arguments)
        : "ecx", "edx", "esi", "memory", "cc");
    return result;
}

// The library's image and the attach notification's entry point.
struct Image {
    explicit Image(HMODULE module) : base(reinterpret_cast<const unsigned char*>(module)) {
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
        size = nt->OptionalHeader.SizeOfImage;
        entry = base + nt->OptionalHeader.AddressOfEntryPoint;
    }
    const unsigned char* base;
    uint32_t size;
    const unsigned char* entry;
};

// Steps through calls of one library, one trace at a time.
class Stepper {
public:
    explicit Stepper(HMODULE module) : image_(module) {
        trace.begin = reinterpret_cast<uintptr_t>(image_.base);
        trace.end = trace.begin + image_.size;
        activeTrace = &trace;
        handler_ = AddVectoredExceptionHandler(1, stepOnce);
        onInstructionAnswered(inspectAfterAnswer);
    }
    ~Stepper() {
        onInstructionAnswered(nullptr);
        RemoveVectoredExceptionHandler(handler_);
        activeTrace = nullptr;
    }
    Stepper(const Stepper&) = delete;
    Stepper& operator=(const Stepper&) = delete;

    // Steps through one call, with a fresh list of what it ran beyond a Pentium with MMX.
    int32_t call(const void* function, const int32_t (&arguments)[4]) {
        trace.later.clear();
        trace.steps = 0;
        trace.stepping = true;
        const int32_t result = stepThrough(function, arguments);
        trace.stepping = false;
        return result;
    }
    // Runs start-up again, as the loader does when it attaches the library.
    int32_t attach() {
        const int32_t arguments[4] = {static_cast<int32_t>(reinterpret_cast<uintptr_t>(image_.base)), DLL_PROCESS_ATTACH,
                                      0, 0};
        return call(image_.entry, arguments);
    }

    Trace trace;

private:
    Image image_;
    PVOID handler_;
};

class SimulatedProcessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!simulationUnavailable().empty())
            GTEST_SKIP() << simulationUnavailable() << " (the library did not run on the simulated processor)";
        ASSERT_NE(dll.module(), nullptr) << "Korvan.dll did not load";
        const Simulation* s = activeSimulation();
        if (s == nullptr) return;
        const SteppedLoad& load = lastSteppedLoad();
        ASSERT_TRUE(load.returned) << "start-up was not stepped to its end (" << load.steps << " steps)";
        EXPECT_EQ(load.cpuidWithoutIt, 0u) << "start-up executed CPUID on a processor without it";
        if (s->hasCpuid) ASSERT_GT(load.cpuidAnswered, 0u) << "start-up's CPUID was not answered";
        else ASSERT_GT(load.idFlagHeld, 0u) << "start-up's test of the ID bit was not seen";
        if (s->xcr0 != 0) ASSERT_GT(load.xgetbvAnswered, 0u) << "start-up did not read XCR0";
        std::printf("start-up stepped in %u steps, %u of them the library's, in %.1f ms; %u CPUID and %u XGETBV "
                    "answered, %u overwritten\n",
                    load.steps, load.stepsInLibrary, load.milliseconds, load.cpuidAnswered, load.xgetbvAnswered,
                    load.sitesOverwritten);
    }
    KorvanDll dll;
};

TEST_F(SimulatedProcessorTest, EveryOperationRunsTheKernelsOfThisProcessor) {
    const check::Marking marking = check::markingOnThisProcessor();
    if (marking == check::Marking::none || marking == check::Marking::mmx)
        GTEST_SKIP() << "this processor has no SSE2, which marking the registers before a call needs (which kernels "
                        "ran was not checked)";
    const KernelSet expected = expectedHere();
    SCOPED_TRACE(processorHere());
    // Two sources and a destination of rows long enough for the aligned stores of every
    // set, apart from one another, so that no pass falls back to the in-order kernels.
    TestScreen destination(128, 3), first(128, 3), second(128, 3);
    for (std::size_t i = 0; i < first.length(); ++i) first.pixels()[i] = static_cast<unsigned char>(i * 7);
    for (std::size_t i = 0; i < second.length(); ++i) second.pixels()[i] = static_cast<unsigned char>(i * 13);
    second.setId(1);  // into slot 1
    const int32_t refusedOrDone = expected == KernelSet::none ? -1 : 0;
    for (TestScreen* source : {&first, &second}) {
        const int32_t arguments[4] = {KorvanDll::toArgument(source->screen()), 0, 0, 0};
        EXPECT_EQ(check::callMarked(dll.get("_mmx_set@16"), arguments, marking).result, refusedOrDone) << "_mmx_set@16";
    }

    struct Case {
        const char* name;
        int32_t b, c, d;
    };
    const Case cases[] = {{"_mmx_inc@16", 1, 2, 3}, {"_mmx_dec@16", 1, 2, 3}, {"_mmx_neg@16", 0, 0, 0},
                          {"_mmx_add@16", 0, 0, 0}, {"_mmx_sub@16", 1, 0, 0}, {"_mmx_mix@16", 0, 77, 0},
                          {"_mmx_abc@16", 0, 1, 77}, {"_mmx_msk@16", 0, 1, 0}};
    for (const bool region : {false, true}) {
        ASSERT_EQ(dll.call("_mmx_mod@16", region ? 1 : 0, 64, 2, 0), 0);
        for (const Case& c : cases) {
            destination.fill(0x31);
            const std::vector<unsigned char> before = destination.bytes();
            const int32_t arguments[4] = {KorvanDll::toArgument(destination.screen()), c.b, c.c, c.d};
            const check::MarkedCall call = check::callMarked(dll.get(c.name), arguments, marking);
            const std::string what = std::string(c.name) + (region ? " in region mode" : " on whole screens");
            EXPECT_EQ(call.result, refusedOrDone) << what;
            EXPECT_EQ(check::kernelsThatRan(call), check::kernelSetName(expected)) << what;
            if (expected == KernelSet::none) EXPECT_EQ(destination.bytes(), before) << what;
            // As on a processor without SSE2, which lets only the MMX registers be marked.
            destination.fill(0x31);
            const check::MarkedCall mmxOnly = check::callMarked(dll.get(c.name), arguments, check::Marking::mmx);
            EXPECT_EQ(check::kernelsThatRan(mmxOnly),
                      check::kernelSetName(expected == KernelSet::mmx ? KernelSet::mmx : KernelSet::none))
                << what << ", the MMX registers alone marked";
        }
    }
    dll.call("_mmx_mod@16", 0, 0, 0, 0);
}

DWORD WINAPI queryOnThisThread(LPVOID parameter) {
    const auto* dll = static_cast<const KorvanDll*>(parameter);
    int32_t info[5] = {};
    return dll->call("_mmx_cpu@16", info, 0, 0, nullptr) == 0 ? static_cast<DWORD>(info[3]) : 0xDEADBEEF;
}

// What _mmx_cpu@16 reports, on the loading thread, on another thread and after the library
// is loaded again: the processor that start-up saw, every time.
TEST_F(SimulatedProcessorTest, ProcessorQueryReportsTheProcessorThatStartUpSaw) {
    const Simulation* s = activeSimulation();
    const CpuidAnswer leaf1 = cpuidAsTheLibrarySeesIt(1), leaf0 = cpuidAsTheLibrarySeesIt(0);
    const bool hasCpuid = s == nullptr || s->hasCpuid;
    for (const char* when : {"at the first load", "after loading the library again"}) {
        SCOPED_TRACE(when);
        int32_t info[5];
        unsigned char vendor[16];
        std::memset(info, 0xFF, sizeof info);
        std::memset(vendor, 0xEE, sizeof vendor);
        const int32_t result = dll.call("_mmx_cpu@16", info, 0, 0, vendor);
        if (!hasCpuid) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(dll.call("_mmx_cpu@16", info, 0, 0, nullptr), -1);
            for (int32_t element : info) EXPECT_EQ(element, -1) << "the info array was written";
            for (unsigned char byte : vendor) EXPECT_EQ(byte, 0xEE) << "the vendor buffer was written";
        } else {
            ASSERT_EQ(result, 0);
            EXPECT_EQ(static_cast<uint32_t>(info[0]), 0xFFFFFF00u | (leaf1.eax & 0xF));
            EXPECT_EQ(static_cast<uint32_t>(info[1]), 0xFFFFFF00u | ((leaf1.eax >> 4) & 0xF));
            EXPECT_EQ(static_cast<uint32_t>(info[2]), 0xFFFF0000u | ((leaf1.eax >> 8) & 0xF));
            EXPECT_EQ(static_cast<uint32_t>(info[3]), leaf1.edx);
            EXPECT_EQ(info[4], expectedHere() == KernelSet::none ? 0 : 1);
            const uint32_t text[4] = {leaf0.ebx, leaf0.edx, leaf0.ecx, 0};
            EXPECT_EQ(std::memcmp(vendor, text, 16), 0);
        }
        HANDLE thread = CreateThread(nullptr, 0, queryOnThisThread, &dll, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        WaitForSingleObject(thread, INFINITE);
        DWORD onOtherThread = 0;
        GetExitCodeThread(thread, &onOtherThread);
        CloseHandle(thread);
        EXPECT_EQ(onOtherThread, hasCpuid ? leaf1.edx : 0xDEADBEEF) << "on another thread";
        EXPECT_EQ(dll.call("_mmx_ver@16", 0, 0, 0, 0), -20);

        const uint32_t loads = lastSteppedLoad().loads;
        dll.reload();
        ASSERT_NE(dll.module(), nullptr);
        if (s != nullptr) {
            EXPECT_EQ(lastSteppedLoad().loads, loads + 1) << "the library loaded again was not stepped";
            EXPECT_TRUE(lastSteppedLoad().returned);
        }
    }
}

TEST_F(SimulatedProcessorTest, NoInstructionBeyondAPentiumWithMmxRunsOnOne) {
    const Simulation* s = activeSimulation();
    if (s == nullptr || std::strcmp(s->name, "pentium-mmx") != 0)
        GTEST_SKIP() << "runs on the simulated Pentium with MMX alone, in its own group (nothing is lost here)";
    Stepper stepper(dll.module());

    TestScreen destination(32, 3), source(32, 3), palette(8, 1);
    destination.setId(1);
    palette.setPalette(1);
    palette.setId(2);
    int32_t info[5] = {};
    unsigned char vendor[16];
    const int32_t d = KorvanDll::toArgument(destination.screen()), p = KorvanDll::toArgument(palette.screen());
    struct Call {
        const char* name;  // null: the attach notification, as the loader makes it
        int32_t a, b, c, e;
        int32_t result;
    };
    std::vector<Call> calls = {
        {nullptr, 0, 0, 0, 0, 1},
        {"_mmx_ver@16", 0, 0, 0, 0, -20},
        {"_mmx_cpu@16", KorvanDll::toArgument(info), 0, 0, KorvanDll::toArgument(vendor), 0},
        {"_mmx_cpu@16", KorvanDll::toArgument(info), 0, 0, 0, 0},
        {"_mmx_set@16", KorvanDll::toArgument(source.screen()), 0, 0, 0, 0},
        {"_mmx_set@16", d, 0, 0, 0, 0},
        {"_mmx_set@16", p, 0, 0, 0, -1},
        {"_mmx_mod@16", 1, 12, 2, 0, -1},
    };
    const char* operations[] = {"_mmx_inc@16", "_mmx_dec@16", "_mmx_neg@16", "_mmx_add@16",
                                "_mmx_sub@16", "_mmx_mix@16", "_mmx_abc@16", "_mmx_msk@16"};
    for (const bool region : {false, true}) {
        calls.push_back({"_mmx_mod@16", region ? 1 : 0, 16, 2, 0, 0});
        for (const char* name : operations) {
            calls.push_back({name, d, 0, 1, 70, 0});
            calls.push_back({name, d, 1, 1, 70, 0});  // slot 1 is the destination itself
            calls.push_back({name, p, 0, 0, 0, -1});
        }
    }
    calls.push_back({"_mmx_mod@16", 0, 0, 0, 0, 0});

    for (const Call& call : calls) {
        const char* label = call.name != nullptr ? call.name : "the attach notification";
        const int32_t arguments[4] = {call.a, call.b, call.c, call.e};
        const int32_t result = call.name != nullptr
                                   ? stepper.call(reinterpret_cast<const void*>(dll.get(call.name)), arguments)
                                   : stepper.attach();
        EXPECT_EQ(result, call.result) << label;
        EXPECT_GT(stepper.trace.steps, 0u) << label << " was not stepped through";
        for (const std::string& line : stepper.trace.later)
            ADD_FAILURE() << label << "(" << call.a << ", " << call.b << ", " << call.c << ", " << call.e << "): " << line;
    }
}

}  // namespace
}  // namespace korvan::test
