#include "cpu/processor_query.h"

#include <cstring>

#include "cpu/processor.h"

namespace korvan {
namespace {

// Writes the low `bytes` bytes of `value` over one element, leaving its other bytes as they were.
void writeLowBytes(int32_t* element, uint32_t value, std::size_t bytes) {
    std::memcpy(element, &value, bytes);
}

}  // namespace

OpResult queryProcessor(const KorvanState& state, int32_t* info, unsigned char* vendor) {
    if (state.cpu.cpuidPresent == 0 || info == nullptr) return refused;

    const CpuidRegisters leaf1 = state.processor->cpuid(1);
    writeLowBytes(&info[0], leaf1.eax & 0xFu, 1);
    writeLowBytes(&info[1], (leaf1.eax >> 4) & 0xFu, 1);
    writeLowBytes(&info[2], (leaf1.eax >> 8) & 0xFu, 2);
    writeLowBytes(&info[3], leaf1.edx, 4);
    writeLowBytes(&info[4], (leaf1.edx >> mmxFeatureBit) & 1u, 4);

    const CpuidRegisters leaf0 = state.processor->cpuid(0);
    if (vendor == nullptr) return success;
    const uint32_t text[4] = {leaf0.ebx, leaf0.edx, leaf0.ecx, 0};
    std::memcpy(vendor, text, sizeof text);
    return success;
}

}  // namespace korvan
