// Region mode: the rectangle's size, the anchor check and the clipping against one screen.
// The check and the clipping are inline, so that the operation frame reads each screen's
// fields once however many of them it uses.
#pragma once

#include "core/state.h"
#include "screen/host_screen.h"

namespace korvan {

// Turns region mode off (enable 0), or on with a rectangle whose width is a positive multiple of 8.
OpResult setRegionMode(KorvanState& state, int32_t enable, int32_t width, int32_t height);

// The room that a rectangle anchored at (x, y) has on a screen: the columns from the anchor
// to the screen's right edge and the rows to its last row, both counting the anchor's own.
struct AnchorRoom {
    int32_t columns, rows;
};

// On a screen whose width and height are not negative: true when (x, y) is a valid anchor,
// that is, x ≥ 0 and y ≥ 0 with at least 8 columns and 1 row of room, which it sets. With
// both sizes and both coordinates not negative, neither difference can wrap.
inline bool roomAtAnchor(const HostScreen* screen, int32_t x, int32_t y, AnchorRoom& room) {
    if ((x | y) < 0) return false;
    room = {screenWidth(screen) - x, screenHeight(screen) - y};
    return room.columns >= 8 && room.rows >= 1;
}

// The rectangle as it is clipped, screen by screen: its width in pixels and its rows.
struct RegionExtent {
    int32_t pixels, rows;

    explicit RegionExtent(const RegionMode& region) : pixels(region.width), rows(region.height) {}
    // Narrows the rectangle to the room at one screen's anchor.
    void clipTo(const AnchorRoom& room) {
        if (room.columns < pixels) pixels = room.columns;
        if (room.rows < rows) rows = room.rows;
    }
    // Its whole blocks: both widths are at least 8, and the smaller one's blocks are the fewer.
    int32_t blocks() const { return static_cast<int32_t>(static_cast<uint32_t>(pixels) >> 3); }
};

}  // namespace korvan
