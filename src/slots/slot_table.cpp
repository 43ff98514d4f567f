/*
 * Records a screen and its position in one of eight slots, for later operations to read.
 */
#include "slots/slot_table.h"

namespace korvan {

OpResult registerScreen(KorvanState& state, const HostScreen* screen) {
    if (screen == nullptr) return refused;
    ScreenSlot& slot = state.slots.slots[slotNumber(korvan::screenId(screen))];
    if (state.cpu.mmxPresent == 0 || screenPaletteMode(screen) != 0) {
        // A refused screen also ends any earlier registration in its slot.
        slot.inUse = 0;
        return refused;
    }
    slot.inUse = -1;
    slot.screen = screen;
    slot.anchorX = screenPosX(screen);
    slot.anchorY = screenPosY(screen);
    return success;
}

}  // namespace korvan
