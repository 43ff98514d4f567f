#include "traversal/region.h"

namespace korvan {

OpResult setRegionMode(KorvanState& state, int32_t enable, int32_t width, int32_t height) {
    if (enable == 0) {
        state.region.enabled = 0;
        return success;
    }
    if ((width & 7) != 0 || width < 8 || height <= 0) return refused;
    state.region = RegionMode{enable, width, height};
    return success;
}

bool anchorIsValid(const HostScreen* screen, int32_t x, int32_t y) {
    // Widened, so that a width below 8 cannot wrap the right-edge bound.
    return x >= 0 && y >= 0 && int64_t{x} <= int64_t{screenWidth(screen)} - 8 && y < screenHeight(screen);
}

int32_t clipBlocks(const RegionMode& region, const HostScreen* screen, int32_t x) {
    const int32_t room = screenWidth(screen) - x;
    const int32_t pixels = region.width > room ? room : region.width;
    return static_cast<int32_t>(static_cast<uint32_t>(pixels) >> 3);
}

int32_t clipRows(const RegionMode& region, const HostScreen* screen, int32_t y) {
    const int32_t room = screenHeight(screen) - y;
    return region.height > room ? room : region.height;
}

}  // namespace korvan
