/*
 * Validates a rectangle before storing it, so that a refused call leaves the mode and size already
 * in force unchanged.
 */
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

}  // namespace korvan
