// Region mode: the rectangle's size, the anchor check and the clipping against one screen.
#pragma once

#include "frame/state.h"

namespace korvan {

// Turns region mode off (enable 0), or on with a rectangle whose width is a positive multiple of 8.
OpResult setRegionMode(KorvanState& state, int32_t enable, int32_t width, int32_t height);

// True when (x, y) lies on the screen with at least 8 pixels of the screen from x to its right edge.
bool anchorIsValid(const HostScreen* screen, int32_t x, int32_t y);

// The rectangle's whole blocks on one screen from anchor column x.
int32_t clipBlocks(const RegionMode& region, const HostScreen* screen, int32_t x);

// The rectangle's rows on one screen from anchor row y.
int32_t clipRows(const RegionMode& region, const HostScreen* screen, int32_t y);

}  // namespace korvan
