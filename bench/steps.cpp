// korvan-steps: counts the instructions of single calls by stepping through them. The
// trap flag is set just before the call; a vectored exception handler counts each
// single-step exception and sets the flag again, until the call has returned. Every
// instruction executed between the call and the return is counted once, the call and the
// return included, in whatever instruction set runs, so that the count is the same on
// every run. It counts each pixel export of the loaded Korvan.dll, and the core's
// operations with the MMX and SSE2 sets forced, which an instruction counter can check.
// Each stepped call is made again without stepping, and the two must write the same bytes.
//
// Usage: korvan-steps [CSV]   every case, printed and written as CSV
//        korvan-steps --check steps a sequence of known length and one export, and checks
//                             the stack depths of korvan-bench; 0 if right
//        korvan-steps --trace OPERATION CASE
//                             prints the address of each instruction of one export's call,
//                             as an offset into Korvan.dll's image where it lies in it
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_calls.h"
#include "cpu/processor.h"
#include "frame/startup.h"
#include "korvan_dll.h"
#include "slots/slot_table.h"
#include "stack_layout.h"
#include "traversal/region.h"

using korvan_bench::Export;

// Calls `function` with four arguments in the standard-call convention, the trap flag set
// by the POPF just before the call, so that the first exception comes after the call.
// steppedReturn is where the call returns to.
extern "C" int32_t steppedCall(Export function, int32_t a, int32_t b, int32_t c, int32_t d);
extern "C" char steppedReturn[];
// A sequence of known length for the check: the call, then 1 + 2 x 3 instructions and the
// return, 9 in all.
extern "C" int32_t __stdcall knownSteps(int32_t, int32_t, int32_t, int32_t);
asm(R"(
    .text
    .globl _steppedCall
_steppedCall:
    pushl 20(%esp)
    pushl 20(%esp)
    pushl 20(%esp)
    pushl 20(%esp)
    movl 20(%esp), %eax
    pushfl
    orl $0x100, (%esp)
    popfl
    call *%eax
    .globl _steppedReturn
_steppedReturn:
    ret

    .globl _knownSteps@16
_knownSteps@16:
    movl $3, %ecx
1:  decl %ecx
    jnz 1b
    ret $16
)");

namespace {

using namespace korvan_bench;

constexpr DWORD trapFlag = 0x100;
volatile long steps = 0;
// While tracing, every stepped instruction's address, in order.
std::vector<uintptr_t>* tracedAddresses = nullptr;

LONG CALLBACK countStep(EXCEPTION_POINTERS* e) {
    if (e->ExceptionRecord->ExceptionCode != EXCEPTION_SINGLE_STEP) return EXCEPTION_CONTINUE_SEARCH;
    ++steps;
    if (tracedAddresses != nullptr) tracedAddresses->push_back(e->ContextRecord->Eip);
    if (e->ContextRecord->Eip == reinterpret_cast<uintptr_t>(steppedReturn)) e->ContextRecord->EFlags &= ~trapFlag;
    else e->ContextRecord->EFlags |= trapFlag;
    return EXCEPTION_CONTINUE_EXECUTION;
}

// The instructions of one call of `function`.
long countCall(Export function, int32_t a, int32_t b, int32_t c, int32_t d) {
    steps = 0;
    steppedCall(function, a, b, c, d);
    return steps;
}

// The cases: regions on 640x480 screens, each screen's rectangle somewhere else (as in
// korvan-bench), whole 320x240 screens, and an 8x8 region refused at the last anchor that
// the frame checks: the last source's, or the destination's where there is none.
struct StepCase {
    const char* name;
    int32_t regionWidth, regionHeight;  // 0: whole screens
    bool refused;
};
const StepCase stepCases[] = {
    {"8x8", 8, 8, false},   {"32x32", 32, 32, false},  {"8x1", 8, 1, false},
    {"320x240", 0, 0, false}, {"refused", 8, 8, true},
};

// The screens of one case, and what a call of each operation needs of them. The last
// anchor of a refused case lies 7 pixels from its screen's right edge, one too few.
struct StepScreens {
    StepScreens(const StepCase& c, int op, std::mt19937& random) {
        const bool region = c.regionWidth != 0;
        const int32_t width = region ? 640 : 320, height = region ? 480 : 240;
        const int32_t x[3] = {64, 320, 8}, y[3] = {32, 200, 120};
        const int last = operationSources[op];
        for (int i = 0; i < 3; ++i) {
            screens[i] = std::make_unique<BenchScreen>(width, height, i, 0, random);
            if (region) screens[i]->record.posX = x[i], screens[i]->record.posY = y[i];
            if (c.refused && i == last) screens[i]->record.posX = width - 7;
        }
    }
    const korvan::HostScreen* destination() const { return screens[0]->screen(); }
    std::unique_ptr<BenchScreen> screens[3];
};

// The core with a set forced, called as an export: the state and the operation are set
// before each count.
KorvanState coreState;
int coreOperation;
int32_t __stdcall coreCall(int32_t destination, int32_t, int32_t, int32_t) {
    return callCore(coreState, coreOperation, reinterpret_cast<const korvan::HostScreen*>(destination), 1);
}

struct Count {
    long instructions;
    bool sameBytes;  // the stepped call wrote what the call run freely writes
};

// Counts one call after a call run freely from the same bytes, which also brings in the
// code and the data, and compares the bytes that the two write.
Count countOne(Export function, StepScreens& screens, const int32_t (&a)[4]) {
    std::vector<unsigned char>& pixels = screens.screens[0]->storage;
    const std::vector<unsigned char> before = pixels;
    function(a[0], a[1], a[2], a[3]);
    const std::vector<unsigned char> unstepped = pixels;
    std::copy(before.begin(), before.end(), pixels.begin());
    Count count{};
    count.instructions = countCall(function, a[0], a[1], a[2], a[3]);
    count.sameBytes = pixels == unstepped;
    std::copy(before.begin(), before.end(), pixels.begin());
    return count;
}

// The arguments of export `op` of the DLL, its sources in slots 1 and 2.
void exportArguments(int op, const StepScreens& screens, int32_t (&a)[4]) {
    a[0] = arg(screens.destination());
    for (int i = 0; i < 3; ++i) a[1 + i] = i < operationSources[op] ? 1 + i : operationArguments[op][i];
}

struct Row {
    std::string counted, caseName, operation;
    long instructions;
    bool sameBytes;
};

// Every case of every operation, through the DLL and through the core with `sets` forced.
std::vector<Row> countEverything(const KorvanDll& dll, const std::vector<InstructionSet>& sets) {
    std::vector<Row> rows;
    std::mt19937 random(1);
    for (const StepCase& c : stepCases)
        for (int op = 0; op < operationCount; ++op) {
            StepScreens screens(c, op, random);
            int32_t a[4];
            exportArguments(op, screens, a);
            dll.set(arg(screens.screens[1]->screen()), 0, 0, 0);
            dll.set(arg(screens.screens[2]->screen()), 0, 0, 0);
            dll.mod(c.regionWidth != 0 ? 1 : 0, c.regionWidth, c.regionHeight, 0);
            const Count viaDll = countOne(dll.pixelExports[op], screens, a);
            rows.push_back({"export", c.name, operations[op], viaDll.instructions, viaDll.sameBytes});
            for (InstructionSet set : sets) {
                coreState = KorvanState{};
                korvan::startUp(coreState, korvan::realProcessor());
                korvan::forceInstructionSet(coreState, set);
                korvan::registerScreen(coreState, screens.screens[1]->screen());
                korvan::registerScreen(coreState, screens.screens[2]->screen());
                korvan::setRegionMode(coreState, c.regionWidth != 0 ? 1 : 0, c.regionWidth, c.regionHeight);
                coreOperation = op;
                const Count viaCore = countOne(&coreCall, screens, a);
                rows.push_back({std::string("core ") + korvan::instructionSetName(set), c.name, operations[op],
                                viaCore.instructions, viaCore.sameBytes});
            }
        }
    return rows;
}

// An address on the stack of a function that the caller calls.
[[gnu::noinline]] uintptr_t stackHere() {
    volatile char here = 0;
    return reinterpret_cast<uintptr_t>(&here);
}

// The check: the known sequence counts 9, twice, and an export counts the same twice, the
// same bytes as unstepped. And the benchmarks' stack depths: each moves a callee's stack
// by as many bytes.
int check(const KorvanDll& dll) {
    const long known[2] = {countCall(&knownSteps, 0, 0, 0, 0), countCall(&knownSteps, 0, 0, 0, 0)};
    std::mt19937 random(1);
    StepScreens screens(stepCases[0], 3, random);
    dll.set(arg(screens.screens[1]->screen()), 0, 0, 0);
    dll.mod(1, 8, 8, 0);
    int32_t a[4];
    exportArguments(3, screens, a);
    const Count first = countOne(dll.pixelExports[3], screens, a), second = countOne(dll.pixelExports[3], screens, a);
    std::printf("a sequence of 9 instructions: %ld and %ld; add 8x8 through the DLL: %ld and %ld, %s\n", known[0],
                known[1], first.instructions, second.instructions,
                first.sameBytes && second.sameBytes ? "the same bytes as unstepped" : "OTHER BYTES than unstepped");
    bool depthsRight = true;
    uintptr_t at0 = 0;
    atStackDepth(0, [&] { at0 = stackHere(); });
    for (uint32_t depth : {stackStep, 7 * stackStep, (stackDepths - 1) * stackStep}) {
        uintptr_t at = 0;
        atStackDepth(depth, [&] { at = stackHere(); });
        if (at0 - at != depth) {
            std::printf("a stack depth of %u bytes moved the callee's stack by %ld\n", depth,
                        static_cast<long>(at0 - at));
            depthsRight = false;
        }
    }
    const bool right = depthsRight && known[0] == 9 && known[1] == 9 && first.instructions == second.instructions &&
                       first.instructions > 9 && first.sameBytes && second.sameBytes;
    return right ? 0 : 1;
}

// Prints where each instruction of one export's call lies: "dll+OFFSET" inside Korvan.dll's
// image, the address itself elsewhere. The first is the one after the call instruction.
int trace(const KorvanDll& dll, const char* operation, const char* caseName) {
    int op = 0;
    while (op < operationCount && std::strcmp(operations[op], operation) != 0) ++op;
    const StepCase* c = nullptr;
    for (const StepCase& candidate : stepCases)
        if (std::strcmp(candidate.name, caseName) == 0) c = &candidate;
    if (op == operationCount || c == nullptr) {
        std::fprintf(stderr, "korvan-steps: no operation %s or no case %s\n", operation, caseName);
        return 2;
    }
    std::mt19937 random(1);
    StepScreens screens(*c, op, random);
    int32_t a[4];
    exportArguments(op, screens, a);
    dll.set(arg(screens.screens[1]->screen()), 0, 0, 0);
    dll.set(arg(screens.screens[2]->screen()), 0, 0, 0);
    dll.mod(c->regionWidth != 0 ? 1 : 0, c->regionWidth, c->regionHeight, 0);
    dll.pixelExports[op](a[0], a[1], a[2], a[3]);
    std::vector<uintptr_t> addresses;
    tracedAddresses = &addresses;
    countCall(dll.pixelExports[op], a[0], a[1], a[2], a[3]);
    tracedAddresses = nullptr;
    const uintptr_t base = reinterpret_cast<uintptr_t>(dll.module);
    for (uintptr_t at : addresses) {
        if (at >= base && at - base < 0x1000000) std::printf("dll+%lx\n", static_cast<unsigned long>(at - base));
        else std::printf("%lx\n", static_cast<unsigned long>(at));
    }
    std::fprintf(stderr, "%s %s: %zu instructions\n", operation, caseName, addresses.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool checking = argc == 2 && std::strcmp(argv[1], "--check") == 0;
    const bool tracing = argc == 4 && std::strcmp(argv[1], "--trace") == 0;
    const char* csvPath = !checking && argc == 2 ? argv[1] : nullptr;
    if (argc > 2 && !tracing) {
        std::fprintf(stderr, "usage: korvan-steps [CSV]\n       korvan-steps --check\n"
                             "       korvan-steps --trace OPERATION CASE\n");
        return 2;
    }
    KorvanDll dll;
    if (!dll.load("Korvan.dll")) return 1;
    if (AddVectoredExceptionHandler(1, countStep) == nullptr) {
        std::fprintf(stderr, "korvan-steps: cannot add the exception handler\n");
        return 1;
    }
    if (checking) return check(dll);
    if (tracing) return trace(dll, argv[2], argv[3]);

    KorvanState probe{};
    korvan::startUp(probe, korvan::realProcessor());
    const std::vector<Row> rows = countEverything(dll, {InstructionSet::mmx, InstructionSet::sse2});
    std::FILE* csv = csvPath != nullptr ? std::fopen(csvPath, "w") : stdout;
    if (csv == nullptr) {
        std::fprintf(stderr, "korvan-steps: cannot write %s\n", csvPath);
        return 1;
    }
    std::fprintf(csv, "counted,kernels,case,operation,instructions,same_bytes\n");
    bool allSame = true;
    for (const Row& r : rows) {
        const char* kernels = r.counted == "export" ? korvan::instructionSetName(probe.instructionSet) : r.counted.c_str() + 5;
        std::fprintf(csv, "%s,%s,%s,%s,%ld,%s\n", r.counted == "export" ? "export" : "core", kernels, r.caseName.c_str(),
                     r.operation.c_str(), r.instructions, r.sameBytes ? "yes" : "no");
        allSame = allSame && r.sameBytes;
    }
    if (csv != stdout) std::fclose(csv);
    if (!allSame) std::fprintf(stderr, "korvan-steps: a stepped call wrote other bytes than the same call unstepped\n");
    return allSame ? 0 : 1;
}
