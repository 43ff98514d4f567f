#include "traversal/operations.h"

#include <cstring>

#include "traversal/run_operation.h"

namespace korvan {
namespace {

// Eight copies of one pixel's bytes, blue first, so that the pattern's three quadwords cover
// eight pixels: arguments are red, green, blue. Four pixels are 12 bytes, stored as three
// words twice; each word holds the pattern's bytes at its offset, lowest first, as this
// little-endian processor stores them.
void fillColourPattern(KorvanState& state, const int32_t (&colour)[3], KernelConstants& constants) {
    const uint32_t blue = colour[2] & 0xFF, green = colour[1] & 0xFF, red = colour[0] & 0xFF;
    const uint32_t words[3] = {blue | green << 8 | red << 16 | blue << 24, green | red << 8 | blue << 16 | green << 24,
                               red | blue << 8 | green << 16 | red << 24};
    for (int i = 0; i < 6; ++i) std::memcpy(state.pattern.bytes + 4 * i, &words[i % 3], 4);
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

// The operation's passes in the state's instruction set.
using PassesOf = OperationPasses PassTable::*;

[[gnu::always_inline]] inline OpResult run(KorvanState& state, int sources, WholeBufferUnit unit, Preparation prepare,
                                           PassesOf passes, const HostScreen* destination, int32_t a, int32_t b,
                                           int32_t c) {
    const int32_t arguments[3] = {a, b, c};
    const Operation operation{sources, unit, prepare, state.passes.*passes};
    return runOperation(state, operation, destination, arguments);
}

}  // namespace

// Each operation of the list: its sources, unit, preparation and kernel in the frame.
#define KORVAN_DEFINE_OPERATION(word, Kernel, ordinal, sources, unit, preparation, function)                     \
    OpResult function(KorvanState& state, const HostScreen* destination, int32_t a, int32_t b, int32_t c) {          \
        return run(state, sources, WholeBufferUnit::unit, preparation, &PassTable::word, destination, a, b, c);   \
    }
KORVAN_OPERATIONS(KORVAN_DEFINE_OPERATION)
#undef KORVAN_DEFINE_OPERATION

}  // namespace korvan
