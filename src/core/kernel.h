// What the frame hands to an operation's kernel: the constants its preparation computed,
// and the plan of the pass to run them over.
#pragma once

#include <cstdint>

namespace korvan {

struct PassPlan;

// The bytes that one step of the whole-buffer pass covers.
enum class WholeBufferUnit : int32_t { quadword = 8, group = 24 };

// What an operation's preparation computes once per call for its kernel.
struct KernelConstants {
    const unsigned char* pattern;  // 24 bytes, read quadword by quadword
    uint16_t firstWeight;          // weight of the first operand of a blend
    uint16_t secondWeight;         // weight of the second operand of a blend
};

// Runs one operation over every quadword of a pass.
using PassKernel = void (*)(const PassPlan& plan, const KernelConstants& constants);

}  // namespace korvan
