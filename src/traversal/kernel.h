// The shape of a kernel: what the passes hand to an operation for each run of quadwords.
#pragma once

#include <cstdint>

namespace korvan {

// What an operation's preparation computes once per call for its kernel.
struct KernelConstants {
    const unsigned char* pattern;  // 24 bytes, read quadword by quadword as a memory operand
    uint16_t firstWeight;          // weight of the first operand of a blend
    uint16_t secondWeight;         // weight of the second operand of a blend
};

// Applies an operation to `quadwords` consecutive quadwords of the destination, reading
// the same positions of up to two sources (null when the operation has fewer). Every
// quadword's operands are read before its result is stored, in increasing address order.
using RowKernel = void (*)(unsigned char* destination, const unsigned char* first,
                           const unsigned char* second, uint32_t quadwords,
                           const KernelConstants& constants);

}  // namespace korvan
