// Kernels that show what the passes do: which bytes they cover, in which order, from where.
#pragma once

#include <vector>

#include "core/pass.h"

namespace korvan::test {

struct KernelCall {
    unsigned char* destination;
    const unsigned char* first;
    const unsigned char* second;
    uint32_t quadwords;
};

// Every row that touchPass was given since the last clear.
std::vector<KernelCall>& kernelCalls();

// Records each row it is given, then sets each destination byte to d + 1 + first + second
// (sources that are absent count 0), reading all of a quadword's operands before storing
// it. With no sources a byte's final value counts how often it was visited.
void touchPass(const PassPlan& plan, const KernelConstants& constants);

// Does what touchPass does, executing an MMX instruction in every row.
void touchPassUsingMmx(const PassPlan& plan, const KernelConstants& constants);

// The x87 tag word: 0xFFFF when every register is empty, as the host expects after a call.
uint16_t fpuTagWord();

}  // namespace korvan::test
