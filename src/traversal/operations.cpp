#include "traversal/operations.h"

#include "traversal/operation_frame.h"

namespace korvan {
namespace {

// Eight copies of one pixel's bytes, blue first, so that the pattern's three quadwords cover
// eight pixels: arguments are red, green, blue.
void fillColourPattern(KorvanState& state, const int32_t (&colour)[3], KernelConstants& constants) {
    for (int i = 0; i < 8; ++i) {
        state.pattern.bytes[3 * i] = static_cast<unsigned char>(colour[2]);
        state.pattern.bytes[3 * i + 1] = static_cast<unsigned char>(colour[1]);
        state.pattern.bytes[3 * i + 2] = static_cast<unsigned char>(colour[0]);
    }
    constants.pattern = state.pattern.bytes;
}

// Its first quadword all ones; the other two are left as they were and never read.
void fillInversionPattern(KorvanState& state, const int32_t (&)[3], KernelConstants& constants) {
    for (int i = 0; i < 8; ++i) state.pattern.bytes[i] = 0xFF;
    constants.pattern = state.pattern.bytes;
}

// The weights of a blend and the form that its rate's class runs in.
void prepareMix(KorvanState&, const int32_t (&arguments)[3], KernelConstants& constants) {
    constants = blendConstants(arguments[1]);
}

void prepareAbc(KorvanState&, const int32_t (&arguments)[3], KernelConstants& constants) {
    constants = blendConstants(arguments[2]);
}

// The operation's kernel of the state's instruction set, and its in-order kernel.
using KernelOf = PassKernel KernelTable::*;

[[gnu::always_inline]] inline OpResult run(KorvanState& state, int sources, WholeBufferUnit unit, Preparation prepare, KernelOf kernel,
             const HostScreen* destination, int32_t a, int32_t b, int32_t c) {
    const int32_t arguments[3] = {a, b, c};
    const Operation operation{sources, unit, prepare, state.kernels.*kernel, state.inOrderKernels.*kernel};
    return runOperation(state, operation, destination, arguments);
}

}  // namespace

// Each operation of the list: its sources, unit, preparation and kernel in the frame.
#define KORVAN_DEFINE_OPERATION(word, Kernel, ordinal, sources, unit, preparation, function)                     \
    OpResult function(KorvanState& state, const HostScreen* destination, int32_t a, int32_t b, int32_t c) {          \
        return run(state, sources, WholeBufferUnit::unit, preparation, &KernelTable::word, destination, a, b, c); \
    }
KORVAN_OPERATIONS(KORVAN_DEFINE_OPERATION)
#undef KORVAN_DEFINE_OPERATION

}  // namespace korvan
