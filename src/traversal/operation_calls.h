// Each operation of the list as one inline call of the frame, with its preparation: the
// exports and the core's own functions both expand from here, so that an export runs its
// frame directly, with no call in between.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/operation_list.h"
#include "traversal/run_operation.h"

namespace korvan {
namespace operation_calls {

// Eight copies of one pixel's bytes, blue first, so that the pattern's three quadwords cover
// eight pixels: arguments are red, green, blue. Four pixels are 12 bytes, stored as three
// words twice. With p = blue | green << 8 | red << 16, the pixel's bytes lowest first, the
// words that start at its first, second and third byte are p with its first byte again on
// top, p >> 8 with blue and green on top, and p >> 16 with the whole pixel above red.
[[gnu::always_inline]] inline void fillColourPattern(KorvanState& state, const int32_t (&colour)[3],
                                                     KernelConstants& constants) {
    const uint32_t pixel = (colour[2] & 0xFF) | (colour[1] & 0xFF) << 8 | (colour[0] & 0xFF) << 16;
    const uint32_t words[3] = {pixel | pixel << 24, pixel >> 8 | pixel << 16, pixel >> 16 | pixel << 8};
    for (int i = 0; i < 6; ++i) std::memcpy(state.pattern.bytes + 4 * i, &words[i % 3], 4);
    constants.pattern = state.pattern.bytes;
}

// Its first quadword all ones; the other two are left as they were and never read.
[[gnu::always_inline]] inline void fillInversionPattern(KorvanState& state, const int32_t (&)[3],
                                                        KernelConstants& constants) {
    for (int i = 0; i < 8; ++i) state.pattern.bytes[i] = 0xFF;
    constants.pattern = state.pattern.bytes;
}

// The weights of a blend and the form that its rate's class runs in.
[[gnu::always_inline]] inline void prepareMix(KorvanState&, const int32_t (&arguments)[3],
                                              KernelConstants& constants) {
    constants = blendConstants(arguments[1]);
}

[[gnu::always_inline]] inline void prepareAbc(KorvanState&, const int32_t (&arguments)[3],
                                              KernelConstants& constants) {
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

// Each operation of the list: its sources, unit, preparation and kernel in the frame.
#define KORVAN_DEFINE_OPERATION_CALL(word, Kernel, ordinal, sources, unit, preparation, function)                   \
    [[gnu::always_inline]] inline OpResult function(KorvanState& state, const HostScreen* destination, int32_t a,     \
                                                    int32_t b, int32_t c) {                                           \
        return run(state, sources, WholeBufferUnit::unit, preparation, &PassTable::word, destination, a, b, c);     \
    }
KORVAN_OPERATIONS(KORVAN_DEFINE_OPERATION_CALL)
#undef KORVAN_DEFINE_OPERATION_CALL

}  // namespace operation_calls
}  // namespace korvan
