// What the frame hands to an operation's kernel: the constants its preparation computed,
// and the plan of the pass to run them over.
#pragma once

#include <cstdint>

namespace korvan {

struct PassPlan;

// The bytes that one step of the whole-buffer pass covers.
enum class WholeBufferUnit : int32_t { quadword = 8, group = 24 };

// The forms of a blend that give its bytes exactly, each for a class of rates. A set that
// lacks a form's instructions runs the general form, which is exact for every rate.
enum class BlendForm : uint8_t {
    general,            // the weights' products and sum modulo 2^16: every rate
    copyFirst,          // rate 256: the first operand
    copySecond,         // rate 0: the second operand
    halfway,            // rate 128: the floor of the operands' mean
    difference,         // rates 1 to 127: the second operand plus (first − second) × rate / 256
    differenceSwapped,  // rates 129 to 255: the same with the operands swapped, × (256 − rate)
};

// The form of a blend at `rate`.
constexpr BlendForm blendFormOf(int32_t rate) {
    if (rate == 0) return BlendForm::copySecond;
    if (rate == 256) return BlendForm::copyFirst;
    if (rate == 128) return BlendForm::halfway;
    if (rate > 0 && rate < 128) return BlendForm::difference;
    if (rate > 128 && rate < 256) return BlendForm::differenceSwapped;
    return BlendForm::general;
}

// What an operation's preparation computes once per call for its kernel.
struct KernelConstants {
    const unsigned char* pattern;  // 24 bytes, read quadword by quadword
    uint16_t firstWeight;          // weight of the first operand of a blend
    uint16_t secondWeight;         // weight of the second operand of a blend
    BlendForm blendForm;           // the form that the blend's kernel runs in
};

// The constants of a blend at `rate`: the weights rate and 256 − rate, each modulo 2^16, and its form.
constexpr KernelConstants blendConstants(int32_t rate) {
    return {nullptr, static_cast<uint16_t>(rate), static_cast<uint16_t>(256u - static_cast<uint32_t>(rate)),
            blendFormOf(rate)};
}

// Runs one operation over every quadword of a pass.
using PassKernel = void (*)(const PassPlan& plan, const KernelConstants& constants);

}  // namespace korvan
