// Registration of source screens and the lookup of slot numbers.
#pragma once

#include "core/state.h"
#include "screen/host_screen.h"

namespace korvan {

// The slot number that a screen id or a slot argument stands for.
inline int32_t slotNumber(int32_t value) { return value & 7; }

// Registers a screen in the slot of its screen id, with its current position as its anchor.
OpResult registerScreen(KorvanState& state, const HostScreen* screen);

// Reduces a slot argument to its slot number in place and tells whether that slot can be used now.
inline bool slotIsUsable(const KorvanState& state, int32_t& slotArgument) {
    slotArgument = slotNumber(slotArgument);
    const ScreenSlot& slot = state.slots.slots[slotArgument];
    return slot.inUse != 0 && screenPaletteMode(slot.screen) == 0;
}

}  // namespace korvan
