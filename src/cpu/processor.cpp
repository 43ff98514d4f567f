/*
 * Runs the identification instructions on the actual processor through inline assembly, and hands
 * out one stateless, constant-initialised object whose address start-up can keep.
 */
#include "cpu/processor.h"

#include <cpuid.h>

namespace korvan {
namespace {

class RealProcessor final : public Processor {
public:
    constexpr RealProcessor() = default;

    uint32_t flipIdFlag() const override {
        uint32_t before, after;
        asm volatile(
            "pushfl\n\t"
            "popl %0\n\t"
            "movl %0, %1\n\t"
            "xorl %2, %1\n\t"
            "pushl %1\n\t"
            "popfl\n\t"
            "pushfl\n\t"
            "popl %1\n\t"
            "pushl %0\n\t"  // leave EFLAGS as it was found
            "popfl"
            : "=&r"(before), "=&r"(after)
            : "i"(idFlag)
            : "cc");
        return before ^ after;
    }

    CpuidRegisters cpuid(uint32_t leaf) const override {
        CpuidRegisters r;
        // Leaf 7 takes a sub-leaf from ECX, so ECX is set to 0 explicitly.
        __cpuid_count(leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
        return r;
    }

    uint64_t readXcr0() const override {
        uint32_t low, high;
        asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        // The high half is widened first, because shifting a 32-bit value by 32 is undefined.
        return (uint64_t{high} << 32) | low;
    }
};

constexpr RealProcessor theProcessor;

}  // namespace

const Processor& realProcessor() { return theProcessor; }

}  // namespace korvan
