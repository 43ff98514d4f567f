// Kernels that show what the passes do: which bytes they cover, in which order, from where.
#pragma once

#include <vector>

#include "traversal/kernel.h"

namespace korvan::test {

struct KernelCall {
    unsigned char* destination;
    const unsigned char* first;
    const unsigned char* second;
    uint32_t quadwords;
};

// Every call of touchKernel since the last clear.
std::vector<KernelCall>& kernelCalls();

// Records its call, then sets each destination byte to d + 1 + first + second (sources
// that are absent count 0), reading all of a quadword's operands before storing it.
// With zero sources a byte's final value counts how often it was visited.
void touchKernel(unsigned char* destination, const unsigned char* first, const unsigned char* second,
                 uint32_t quadwords, const KernelConstants& constants);

// Does what touchKernel does, after executing one MMX instruction.
void touchKernelUsingMmx(unsigned char* destination, const unsigned char* first, const unsigned char* second,
                         uint32_t quadwords, const KernelConstants& constants);

// The x87 tag word: 0xFFFF when every register is empty, as the host expects after a call.
uint16_t fpuTagWord();

}  // namespace korvan::test
