// Region mode: the rectangle's size, the anchor check and the clipping against one screen.
// The check and the clipping are inline, so that the operation frame reads each screen's
// fields once however many of them it uses.
#pragma once

#include "core/state.h"
#include "host/host_screen.h"

namespace korvan {

// Turns region mode off (enable 0), or on with a rectangle whose width is a positive multiple of 8.
OpResult setRegionMode(KorvanState& state, int32_t enable, int32_t width, int32_t height);

// True when (x, y) lies on the screen with at least 8 pixels of the screen from x to its right edge.
inline bool anchorIsValid(const HostScreen* screen, int32_t x, int32_t y) {
    // The right-edge bound is formed only from a width of at least 8, so that it cannot wrap.
    const int32_t width = screenWidth(screen);
    return x >= 0 && y >= 0 && width >= 8 && x <= width - 8 && y < screenHeight(screen);
}

// The rectangle's whole blocks on one screen from anchor column x.
inline int32_t clipBlocks(const RegionMode& region, const HostScreen* screen, int32_t x) {
    const int32_t room = screenWidth(screen) - x;
    const int32_t pixels = region.width > room ? room : region.width;
    return static_cast<int32_t>(static_cast<uint32_t>(pixels) >> 3);
}

// The rectangle's rows on one screen from anchor row y.
inline int32_t clipRows(const RegionMode& region, const HostScreen* screen, int32_t y) {
    const int32_t room = screenHeight(screen) - y;
    return region.height > room ? room : region.height;
}

}  // namespace korvan
