// The real library on the processor that the program simulates (see simulated_processor.h),
// or on this one: which kernels it chose, seen from the registers that a call leaves
// changed; what it reports; and, on a Pentium with MMX, every instruction it executes.
#include <gtest/gtest.h>

#include <cpuid.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "dll/korvan_dll.h"
#include "dll/later_instructions.h"
#include "dll/simulated_processor.h"
#include "support/test_screen.h"

namespace korvan::test {
namespace {

// The eight vector registers, the MMX registers and the result, as one call left them;
// every register was all ones before it.
struct MarkedCall {
    unsigned char vector[8][32];  // YMM0 to YMM7; with only SSE, the upper halves are left all ones
    unsigned char mmx[8][8];
    int32_t result;
};

// The parts of a marked call's assembly that both forms share: every MMX register set to
// all ones before the call, the call with the four arguments at EDI, and the MMX
// registers saved after the vector ones at ESI.
#define MARK_MMX_REGISTERS                                                                      \
    "pcmpeqb %%mm0, %%mm0\n\t"                                                                 \
    "movq %%mm0, %%mm1\n\tmovq %%mm0, %%mm2\n\tmovq %%mm0, %%mm3\n\t"                           \
    "movq %%mm0, %%mm4\n\tmovq %%mm0, %%mm5\n\tmovq %%mm0, %%mm6\n\tmovq %%mm0, %%mm7\n\t"     \
    "emms\n\t"
#define CALL_WITH_FOUR_ARGUMENTS                                                                \
    "pushl 12(%%edi)\n\tpushl 8(%%edi)\n\tpushl 4(%%edi)\n\tpushl (%%edi)\n\t"                  \
    "call *%%ebx\n\t"
#define SAVE_MMX_REGISTERS                                                                      \
    "movq %%mm0, 256(%%esi)\n\tmovq %%mm1, 264(%%esi)\n\tmovq %%mm2, 272(%%esi)\n\t"            \
    "movq %%mm3, 280(%%esi)\n\tmovq %%mm4, 288(%%esi)\n\tmovq %%mm5, 296(%%esi)\n\t"            \
    "movq %%mm6, 304(%%esi)\n\tmovq %%mm7, 312(%%esi)\n\t"                                      \
    "emms"
#define MARKED_CALL_CLOBBERS                                                                    \
    "ecx", "edx", "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", \
        "mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7"

__attribute__((target("avx"))) void callMarkingYmm(Export function, const int32_t* arguments, MarkedCall& out) {
    asm volatile(
        MARK_MMX_REGISTERS
        "vpcmpeqb %%ymm0, %%ymm0, %%ymm0\n\t"
        "vmovdqa %%ymm0, %%ymm1\n\tvmovdqa %%ymm0, %%ymm2\n\tvmovdqa %%ymm0, %%ymm3\n\t"
        "vmovdqa %%ymm0, %%ymm4\n\tvmovdqa %%ymm0, %%ymm5\n\tvmovdqa %%ymm0, %%ymm6\n\tvmovdqa %%ymm0, %%ymm7\n\t"
        CALL_WITH_FOUR_ARGUMENTS
        "vmovdqu %%ymm0, 0(%%esi)\n\tvmovdqu %%ymm1, 32(%%esi)\n\tvmovdqu %%ymm2, 64(%%esi)\n\t"
        "vmovdqu %%ymm3, 96(%%esi)\n\tvmovdqu %%ymm4, 128(%%esi)\n\tvmovdqu %%ymm5, 160(%%esi)\n\t"
        "vmovdqu %%ymm6, 192(%%esi)\n\tvmovdqu %%ymm7, 224(%%esi)\n\t"
        SAVE_MMX_REGISTERS
        "\n\tvzeroupper"
        : "=a"(out.result)
        : "b"(function), "D"(arguments), "S"(&out)
        : MARKED_CALL_CLOBBERS);
}

__attribute__((target("sse2"))) void callMarkingXmm(Export function, const int32_t* arguments, MarkedCall& out) {
    std::memset(out.vector, 0xFF, sizeof out.vector);
    asm volatile(
        MARK_MMX_REGISTERS
        "pcmpeqb %%xmm0, %%xmm0\n\t"
        "movdqa %%xmm0, %%xmm1\n\tmovdqa %%xmm0, %%xmm2\n\tmovdqa %%xmm0, %%xmm3\n\t"
        "movdqa %%xmm0, %%xmm4\n\tmovdqa %%xmm0, %%xmm5\n\tmovdqa %%xmm0, %%xmm6\n\tmovdqa %%xmm0, %%xmm7\n\t"
        CALL_WITH_FOUR_ARGUMENTS
        "movdqu %%xmm0, 0(%%esi)\n\tmovdqu %%xmm1, 32(%%esi)\n\tmovdqu %%xmm2, 64(%%esi)\n\t"
        "movdqu %%xmm3, 96(%%esi)\n\tmovdqu %%xmm4, 128(%%esi)\n\tmovdqu %%xmm5, 160(%%esi)\n\t"
        "movdqu %%xmm6, 192(%%esi)\n\tmovdqu %%xmm7, 224(%%esi)\n\t"
        SAVE_MMX_REGISTERS
        : "=a"(out.result)
        : "b"(function), "D"(arguments), "S"(&out)
        : MARKED_CALL_CLOBBERS);
}

bool allBytes(const unsigned char* p, std::size_t n, unsigned char value) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != value) return false;
    return true;
}

// Which code the call ran, from what it left in the registers: only AVX code executes
// VZEROUPPER, which clears every upper half; SSE2 code changes the lower halves alone; the
// MMX kernels change only the MMX registers.
std::string kernelsThatRan(const MarkedCall& call) {
    bool upperZero = true, upperKept = true, lowerKept = true, mmxKept = true;
    for (int r = 0; r < 8; ++r) {
        upperZero = upperZero && allBytes(call.vector[r] + 16, 16, 0);
        upperKept = upperKept && allBytes(call.vector[r] + 16, 16, 0xFF);
        lowerKept = lowerKept && allBytes(call.vector[r], 16, 0xFF);
        mmxKept = mmxKept && allBytes(call.mmx[r], 8, 0xFF);
    }
    std::string ran;
    if (upperZero) ran = expectedSetName(ExpectedSet::avx2);
    else if (!upperKept) ran = "AVX code that left the upper halves in use";
    else if (!lowerKept) ran = expectedSetName(ExpectedSet::sse2);
    if (!mmxKept) ran += std::string(ran.empty() ? "" : " and ") + expectedSetName(ExpectedSet::mmx);
    return ran.empty() ? expectedSetName(ExpectedSet::none) : ran;
}

// The set that the library must choose here.
ExpectedSet expectedHere() {
    if (const Simulation* s = activeSimulation()) return s->set;
    const RealCpuid leaf1 = realCpuid(1);
    if ((leaf1.edx & (1u << 23)) == 0) return ExpectedSet::none;
    if ((leaf1.edx & (1u << 26)) == 0) return ExpectedSet::mmx;
    if (realProcessorRunsAvx() && realCpuid(0).eax >= 7 && (realCpuid(7).ebx & (1u << 5)) != 0) return ExpectedSet::avx2;
    return ExpectedSet::sse2;
}

std::string processorHere() {
    const Simulation* s = activeSimulation();
    return s != nullptr ? s->processor : "this processor, untrapped";
}

// A single-stepped call: every instruction that the library executes is looked at before
// it runs, and the first few beyond a Pentium with MMX are kept.
struct Trace {
    uintptr_t begin = 0, end = 0;  // the library's image
    bool stepping = false;
    uint32_t steps = 0;
    std::vector<std::string> later;
    // XGETBV, which does not fault, answered with this XCR0 instead of executed, when set.
    bool answerXgetbv = false;
    uint32_t xcr0 = 0;
    uint32_t xgetbvAnswered = 0;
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

void inspectAfterCpuid(uintptr_t at) {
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
            const auto* code = reinterpret_cast<const unsigned char*>(at);
            if (trace->answerXgetbv && code[0] == 0x0F && code[1] == 0x01 && code[2] == 0xD0) {
                context.Eax = trace->xcr0, context.Edx = 0, context.Eip += 3;
                ++trace->xgetbvAnswered;
            } else {
                inspect(*trace, at);
            }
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
        onCpuidAnswered(inspectAfterCpuid);
    }
    ~Stepper() {
        onCpuidAnswered(nullptr);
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
        if (!simulationUnavailable().empty()) GTEST_SKIP() << simulationUnavailable();
        ASSERT_NE(dll.module(), nullptr) << "Korvan.dll did not load";
        if (activeSimulation() != nullptr) ASSERT_GT(trappedCpuidCount(), 0u) << "the library's CPUID was not trapped";
        const Simulation* s = activeSimulation();
        if (s != nullptr && s->xcr0 != 0) {
            // XGETBV does not fault: start-up runs again, single-stepped, with XGETBV answered.
            Stepper stepper(dll.module());
            stepper.trace.answerXgetbv = true;
            stepper.trace.xcr0 = s->xcr0;
            ASSERT_EQ(stepper.attach(), 1);
            ASSERT_EQ(stepper.trace.xgetbvAnswered, 1u) << "start-up did not read XCR0";
        }
    }
    KorvanDll dll;
};

TEST_F(SimulatedProcessorTest, EveryOperationRunsTheKernelsOfThisProcessor) {
    if ((realCpuid(1).edx & (1u << 26)) == 0)
        GTEST_SKIP() << "this processor has no SSE2, which marking the registers before a call needs";
    const ExpectedSet expected = expectedHere();
    SCOPED_TRACE(processorHere());
    // Two sources and a destination of rows long enough for the aligned stores of every
    // set, apart from one another, so that no pass falls back to the in-order kernels.
    TestScreen destination(128, 3), first(128, 3), second(128, 3);
    for (std::size_t i = 0; i < first.length(); ++i) first.pixels()[i] = static_cast<unsigned char>(i * 7);
    for (std::size_t i = 0; i < second.length(); ++i) second.pixels()[i] = static_cast<unsigned char>(i * 13);
    second.setId(1);  // into slot 1
    const int32_t refusedOrDone = expected == ExpectedSet::none ? -1 : 0;
    int32_t set0 = 0, set1 = 0;
    {
        const int32_t arguments[4] = {KorvanDll::toArgument(first.screen()), 0, 0, 0};
        MarkedCall call;
        callMarkingXmm(dll.get("_mmx_set@16"), arguments, call);
        set0 = call.result;
        const int32_t again[4] = {KorvanDll::toArgument(second.screen()), 0, 0, 0};
        callMarkingXmm(dll.get("_mmx_set@16"), again, call);
        set1 = call.result;
    }
    EXPECT_EQ(set0, refusedOrDone) << "_mmx_set@16";
    EXPECT_EQ(set1, refusedOrDone) << "_mmx_set@16";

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
            MarkedCall call;
            if (realProcessorRunsAvx()) callMarkingYmm(dll.get(c.name), arguments, call);
            else callMarkingXmm(dll.get(c.name), arguments, call);
            const std::string what = std::string(c.name) + (region ? " in region mode" : " on whole screens");
            EXPECT_EQ(call.result, refusedOrDone) << what;
            EXPECT_EQ(kernelsThatRan(call), expectedSetName(expected)) << what;
            if (expected == ExpectedSet::none) EXPECT_EQ(destination.bytes(), before) << what;
        }
    }
    dll.call("_mmx_mod@16", 0, 0, 0, 0);
}

TEST_F(SimulatedProcessorTest, ProcessorQueryReportsTheProcessorThatStartUpSaw) {
    unsigned eax, ebx, ecx, edx;
    __cpuid(1, eax, ebx, ecx, edx);  // trapped too, where the program simulates
    const Simulation* s = activeSimulation();
    if (s != nullptr && s->signature != 0) EXPECT_EQ(eax, s->signature);
    int32_t info[5];
    std::memset(info, 0, sizeof info);
    ASSERT_EQ(dll.call("_mmx_cpu@16", info, 0, 0, nullptr), 0);
    EXPECT_EQ(info[0], static_cast<int32_t>(eax & 0xF));
    EXPECT_EQ(info[1], static_cast<int32_t>((eax >> 4) & 0xF));
    EXPECT_EQ(info[2], static_cast<int32_t>((eax >> 8) & 0xF));
    EXPECT_EQ(static_cast<uint32_t>(info[3]), edx);
    EXPECT_EQ(info[4], expectedHere() == ExpectedSet::none ? 0 : 1);
    EXPECT_EQ(dll.call("_mmx_ver@16", 0, 0, 0, 0), -20);
}

TEST_F(SimulatedProcessorTest, NoInstructionBeyondAPentiumWithMmxRunsOnOne) {
    const Simulation* s = activeSimulation();
    if (s == nullptr || std::strcmp(s->name, "pentium-mmx") != 0)
        GTEST_SKIP() << "runs on the simulated Pentium with MMX alone";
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
