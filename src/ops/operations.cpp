/*
 * Turns each pixel operation into one call of a shared frame, giving it a source count, a unit, an
 * optional preparation and a member of the kernel table. The frame checks the screens and slots
 * first, then runs the preparation, plans the pass and calls the kernel. The colour and inversion
 * preparations write the one pattern held in the state, so calls that share a state must not run
 * at the same time.
 */
#include "ops/operations.h"

#include "traversal/operation_frame.h"

namespace korvan {
namespace {

// Eight copies of one pixel's bytes, blue first, so that the pattern's three quadwords cover
// eight pixels: arguments are red, green, blue.
void fillColourPattern(KorvanState& state, const int32_t (&colour)[3], KernelConstants& constants) {
    // Red 1, green 2, blue 3 gives the bytes 3, 2, 1, 3, 2, 1 and so on for 24 bytes. The casts
    // keep the low byte, so 300 counts as 44 and -1 as 255.
    for (int i = 0; i < 8; ++i) {
        state.pattern.bytes[3 * i] = static_cast<unsigned char>(colour[2]);
        state.pattern.bytes[3 * i + 1] = static_cast<unsigned char>(colour[1]);
        state.pattern.bytes[3 * i + 2] = static_cast<unsigned char>(colour[0]);
    }
    // Points into the state rather than at a copy, so the constants hold this colour only until
    // the next preparation that writes the pattern.
    constants.pattern = state.pattern.bytes;
}

// Its first quadword all ones; the other two are left as they were and never read.
void fillInversionPattern(KorvanState& state, const int32_t (&)[3], KernelConstants& constants) {
    // This overwrites part of any colour left by an earlier call, which is why a colour is filled
    // in again on every call.
    for (int i = 0; i < 8; ++i) state.pattern.bytes[i] = 0xFF;
    constants.pattern = state.pattern.bytes;
}

// The weights of a blend, rate and 256 − rate, each taken modulo 2^16.
void setWeights(int32_t rate, KernelConstants& constants) {
    constants.firstWeight = static_cast<uint16_t>(rate);
    // Subtracting as unsigned keeps extreme rates free of signed overflow. Rate 64 gives 64 and
    // 192; rate -1 gives 65535 and 257, whose sum is still 256 modulo 2^16.
    constants.secondWeight = static_cast<uint16_t>(256u - static_cast<uint32_t>(rate));
}

void prepareMix(KorvanState&, const int32_t (&arguments)[3], KernelConstants& constants) {
    // The rate follows the single slot argument.
    setWeights(arguments[1], constants);
}

void prepareAbc(KorvanState&, const int32_t (&arguments)[3], KernelConstants& constants) {
    // Two slot arguments come first here, so the rate is the third.
    setWeights(arguments[2], constants);
}

// The operation's kernel of the state's instruction set, and its in-order kernel.
using KernelOf = PassKernel KernelTable::*;

[[gnu::always_inline]] inline OpResult run(KorvanState& state, int sources, WholeBufferUnit unit, Preparation prepare, KernelOf kernel,
             const HostScreen* destination, int32_t a, int32_t b, int32_t c) {
    const int32_t arguments[3] = {a, b, c};
    // One member pointer picks from both tables, so the frame's choice between the two kernels,
    // made when it knows how the buffers overlap, stays within the same operation.
    const Operation operation{sources, unit, prepare, state.kernels.*kernel, state.inOrderKernels.*kernel};
    return runOperation(state, operation, destination, arguments);
}

}  // namespace

OpResult brighten(KorvanState& state, const HostScreen* destination, int32_t red, int32_t green, int32_t blue) {
    return run(state, 0, WholeBufferUnit::group, fillColourPattern, &KernelTable::inc, destination, red, green, blue);
}

OpResult darken(KorvanState& state, const HostScreen* destination, int32_t red, int32_t green, int32_t blue) {
    return run(state, 0, WholeBufferUnit::group, fillColourPattern, &KernelTable::dec, destination, red, green, blue);
}

OpResult invert(KorvanState& state, const HostScreen* destination) {
    // The zeros only fill the argument array; with no sources and a preparation that ignores them,
    // nothing reads them.
    return run(state, 0, WholeBufferUnit::quadword, fillInversionPattern, &KernelTable::neg, destination, 0, 0, 0);
}

OpResult addScreen(KorvanState& state, const HostScreen* destination, int32_t sourceSlot) {
    // With no preparation, the constants reach the kernel zeroed, with a null pattern.
    return run(state, 1, WholeBufferUnit::quadword, nullptr, &KernelTable::add, destination, sourceSlot, 0, 0);
}

OpResult subtractScreen(KorvanState& state, const HostScreen* destination, int32_t sourceSlot) {
    return run(state, 1, WholeBufferUnit::quadword, nullptr, &KernelTable::sub, destination, sourceSlot, 0, 0);
}

OpResult mixScreen(KorvanState& state, const HostScreen* destination, int32_t sourceSlot, int32_t rate) {
    return run(state, 1, WholeBufferUnit::quadword, prepareMix, &KernelTable::mix, destination, sourceSlot, rate, 0);
}

OpResult blendScreens(KorvanState& state, const HostScreen* destination, int32_t slotA, int32_t slotB, int32_t rate) {
    return run(state, 2, WholeBufferUnit::quadword, prepareAbc, &KernelTable::abc, destination, slotA, slotB, rate);
}

OpResult maskScreen(KorvanState& state, const HostScreen* destination, int32_t pictureSlot, int32_t maskSlot) {
    // The slot order matters: the kernel takes its first source as the picture and its second as
    // the mask. For a destination byte of 200 and a picture byte of 80, mask 255 gives 80 and mask
    // 0 keeps 200.
    return run(state, 2, WholeBufferUnit::quadword, nullptr, &KernelTable::msk, destination, pictureSlot, maskSlot, 0);
}

}  // namespace korvan
