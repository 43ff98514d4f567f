/*
 * Fills registers with all ones, calls an export and tells from the bytes that came back different
 * which kernels ran. markingOnThisProcessor says how far the marks may reach, callMarked makes the
 * call through the matching assembly form and returns a snapshot, and kernelsThatRan judges by
 * that snapshot alone. The marking must not exceed what the processor and system allow, or the
 * assembly would fault.
 */
#include "check/kernel_marks.h"

#include <cpuid.h>

#include <cstddef>
#include <cstring>

namespace korvan::check {
namespace {

// The parts of a marked call's assembly that every form shares: every MMX register set to
// all ones before the call, the call with the four arguments at EDI, and the MMX
// registers saved after the vector ones at ESI.
#define MARK_MMX_REGISTERS                                                                      \
    "pcmpeqb %%mm0, %%mm0\n\t"                                                                 \
    "movq %%mm0, %%mm1\n\tmovq %%mm0, %%mm2\n\tmovq %%mm0, %%mm3\n\t"                           \
    "movq %%mm0, %%mm4\n\tmovq %%mm0, %%mm5\n\tmovq %%mm0, %%mm6\n\tmovq %%mm0, %%mm7\n\t"     \
    "emms\n\t"
// The last argument goes first, as __stdcall wants, and ESP is not adjusted afterwards because the
// callee removes the 16 bytes. The same convention preserves EBX, ESI and EDI, so ESI still points
// to the snapshot after the call.
#define CALL_WITH_FOUR_ARGUMENTS                                                                \
    "pushl 12(%%edi)\n\tpushl 8(%%edi)\n\tpushl 4(%%edi)\n\tpushl (%%edi)\n\t"                  \
    "call *%%ebx\n\t"
// EMMS comes last because each MMX move marks the x87 registers as in use again, which would upset
// later floating-point code. It leaves the register contents alone.
#define SAVE_MMX_REGISTERS                                                                      \
    "movq %%mm0, 256(%%esi)\n\tmovq %%mm1, 264(%%esi)\n\tmovq %%mm2, 272(%%esi)\n\t"            \
    "movq %%mm3, 280(%%esi)\n\tmovq %%mm4, 288(%%esi)\n\tmovq %%mm5, 296(%%esi)\n\t"            \
    "movq %%mm6, 304(%%esi)\n\tmovq %%mm7, 312(%%esi)\n\t"                                      \
    "emms"
// "memory" is needed because the snapshot is written through ESI, which the operands do not tell
// the compiler.
#define MARKED_CALL_CLOBBERS "ecx", "edx", "memory", "cc", "mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7"

static_assert(offsetof(MarkedCall, mmx) == 256, "the assembly stores the MMX registers at 256");

// VZEROUPPER has to follow the saves, as it would wipe the upper halves that are the evidence.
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
        : MARKED_CALL_CLOBBERS, "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7");
}

// Registers of 16 bytes are stored 32 apart to fit the YMM layout: XMM1 fills bytes 32 to 47, and
// 48 to 63 keep what callMarked put there.
__attribute__((target("sse2"))) void callMarkingXmm(Export function, const int32_t* arguments, MarkedCall& out) {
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
        : MARKED_CALL_CLOBBERS, "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7");
}

void callMarkingMmx(Export function, const int32_t* arguments, MarkedCall& out) {
    asm volatile(
        MARK_MMX_REGISTERS
        CALL_WITH_FOUR_ARGUMENTS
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

// The bits of EFLAGS that flipping the ID bit changed: 0 where the processor has no CPUID.
uint32_t idFlagChanges() {
    uint32_t before, after;
    // The first value read is put back at the end. If the flip holds, 0x246 reads back as 0x200246
    // and the result is 0x200000; if it does not, both reads agree.
    asm volatile(
        "pushfl\n\tpopl %0\n\tmovl %0, %1\n\txorl $0x200000, %1\n\tpushl %1\n\tpopfl\n\t"
        "pushfl\n\tpopl %1\n\tpushl %0\n\tpopfl"
        : "=&r"(before), "=&r"(after)
        :
        : "cc");
    return before ^ after;
}

}  // namespace

const char* kernelSetName(KernelSet set) {
    switch (set) {
        case KernelSet::none: return "no kernels";
        case KernelSet::mmx: return "the MMX kernels";
        case KernelSet::sse2: return "the SSE2 kernels";
        case KernelSet::avx2: return "the AVX2 kernels";
    }
    return "?";
}

Marking markingOnThisProcessor() {
    if (idFlagChanges() == 0) return Marking::none;
    unsigned eax, ebx, ecx, edx;
    __cpuid(1, eax, ebx, ecx, edx);
    if ((edx & (1u << 23)) == 0) return Marking::none;
    if ((edx & (1u << 26)) == 0) return Marking::mmx;
    // XGETBV faults unless the system has enabled it, which bit 27 tells, so this test must come
    // first.
    if ((ecx & (1u << 27)) == 0 || (ecx & (1u << 28)) == 0) return Marking::xmm;
    uint32_t low, high;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    // Both bits are needed: 7 & 6 is 6 and gives ymm, while 3 & 6 is 2 and gives xmm.
    return (low & 6) == 6 ? Marking::ymm : Marking::xmm;  // the system saves the XMM and YMM registers
}

MarkedCall callMarked(Export function, const int32_t (&arguments)[4], Marking marking) {
    MarkedCall call;
    // Whatever the chosen form does not store must read as untouched, so with Marking::none
    // kernelsThatRan finds every mark kept and answers "no kernels".
    std::memset(&call, 0xFF, sizeof call);
    switch (marking) {
        case Marking::ymm: callMarkingYmm(function, arguments, call); break;
        case Marking::xmm: callMarkingXmm(function, arguments, call); break;
        case Marking::mmx: callMarkingMmx(function, arguments, call); break;
        case Marking::none: call.result = function(arguments[0], arguments[1], arguments[2], arguments[3]); break;
    }
    return call;
}

// Only AVX code executes VZEROUPPER, which clears every upper half; SSE2 code changes the
// lower halves alone; the MMX kernels change only the MMX registers.
std::string kernelsThatRan(const MarkedCall& call) {
    bool upperZero = true, upperKept = true, lowerKept = true, mmxKept = true;
    for (int r = 0; r < 8; ++r) {
        upperZero = upperZero && allBytes(call.vector[r] + 16, 16, 0);
        upperKept = upperKept && allBytes(call.vector[r] + 16, 16, 0xFF);
        lowerKept = lowerKept && allBytes(call.vector[r], 16, 0xFF);
        mmxKept = mmxKept && allBytes(call.mmx[r], 8, 0xFF);
    }
    std::string ran;
    // Zeroed halves also count as not kept, so this case is tested first. If only YMM3 has its
    // upper half changed, upperZero and upperKept are both false and the second case applies.
    if (upperZero) ran = kernelSetName(KernelSet::avx2);
    else if (!upperKept) ran = "AVX code that left the upper halves in use";
    else if (!lowerKept) ran = kernelSetName(KernelSet::sse2);
    // MMX use is judged separately and can join a vector answer, as in "the SSE2 kernels and the
    // MMX kernels".
    if (!mmxKept) ran += std::string(ran.empty() ? "" : " and ") + kernelSetName(KernelSet::mmx);
    return ran.empty() ? kernelSetName(KernelSet::none) : ran;
}

}  // namespace korvan::check
