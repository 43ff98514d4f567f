// The eight pixel operations, each its arguments, its preparation and its kernel in the frame.
#pragma once

#include "frame/state.h"

namespace korvan {

// Brightens every pixel by a colour, with saturation; only the low byte of each component counts.
OpResult brighten(KorvanState& state, const HostScreen* destination, int32_t red, int32_t green, int32_t blue);
// Darkens every pixel by a colour, with saturation.
OpResult darken(KorvanState& state, const HostScreen* destination, int32_t red, int32_t green, int32_t blue);
// Inverts every byte.
OpResult invert(KorvanState& state, const HostScreen* destination);
// Adds a registered screen to the destination, with saturation.
OpResult addScreen(KorvanState& state, const HostScreen* destination, int32_t sourceSlot);
// Subtracts a registered screen from the destination, with saturation.
OpResult subtractScreen(KorvanState& state, const HostScreen* destination, int32_t sourceSlot);
// Blends a registered screen into the destination at `rate` 256ths.
OpResult mixScreen(KorvanState& state, const HostScreen* destination, int32_t sourceSlot, int32_t rate);
// Writes the blend of two registered screens, A at `rate` 256ths, into the destination.
OpResult blendScreens(KorvanState& state, const HostScreen* destination, int32_t slotA, int32_t slotB, int32_t rate);
// Lays a registered picture over the destination through a registered mask.
OpResult maskScreen(KorvanState& state, const HostScreen* destination, int32_t pictureSlot, int32_t maskSlot);

}  // namespace korvan
