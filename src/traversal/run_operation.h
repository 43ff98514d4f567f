// The frame that every pixel operation runs in: its checks in a fixed order, then one pass.
// It is defined here, inline, so that each operation's copy is fitted to its own number
// of sources, unit and preparation, and reads each screen's fields once.
#pragma once

#include "core/kernel.h"
#include "core/pass.h"
#include "core/state.h"
#include "screen/host_screen.h"
#include "ops/pass_choice.h"
#include "slots/slot_table.h"
#include "traversal/region.h"

namespace korvan {

// Computes the kernel's constants from the operation's arguments (the export's last three).
using Preparation = void (*)(KorvanState& state, const int32_t (&arguments)[3], KernelConstants& constants);

// What an operation brings to the frame.
struct Operation {
    int sources;  // how many of the arguments are slot arguments, from the first
    WholeBufferUnit unit;
    Preparation prepare;  // null when there is nothing to prepare
    const OperationPasses& passes;  // from which choosePass takes the pass of the call
};

namespace frame_steps {

// The screens of one call, with the anchor of each.
struct CallScreens {
    int count;  // the destination and its sources
    const HostScreen* screens[1 + maxSources];
    int32_t anchorX[1 + maxSources];
    int32_t anchorY[1 + maxSources];
};

// Plans the pass over whole buffers: screens of one size, a run of whole units from each `pixels`.
inline bool planWholeBuffer(const CallScreens& call, WholeBufferUnit unit, PassPlan& plan) {
    const HostScreen* destination = call.screens[0];
    const int32_t unitBytes = static_cast<int32_t>(unit);
    const int32_t bytes = screenPixelBytes(destination) / unitBytes * unitBytes;
    for (int i = 1; i < call.count; ++i) {
        const HostScreen* source = call.screens[i];
        if (screenWidth(source) != screenWidth(destination) || screenHeight(source) != screenHeight(destination))
            return false;
        if (screenPixelBytes(source) < bytes) return false;
    }
    plan.rows = bytes > 0 ? 1 : 0;
    plan.quadwordsPerRow = static_cast<uint32_t>(bytes) / 8;
    plan.destination = screenPixels(destination);
    plan.destinationStep = 0;
    for (int i = 1; i < call.count; ++i) plan.sources[i - 1] = screenPixels(call.screens[i]), plan.sourceSteps[i - 1] = 0;
    return true;
}

// Plans the pass over the rectangle on consistent screens: checks every anchor in turn, and
// clips the rectangle to the smallest extent that fits on every screen at its own anchor.
// Each screen is done with in one step, its anchor checked, the rectangle clipped to the
// room there and its start and row step set; no pixel is touched before every anchor passes.
[[gnu::always_inline]] inline bool planRegion(const RegionMode& region, const CallScreens& call, PassPlan& plan) {
    RegionExtent extent(region);
    for (int i = 0; i < call.count; ++i) {
        const HostScreen* screen = call.screens[i];
        const int32_t x = call.anchorX[i], y = call.anchorY[i];
        AnchorRoom room;
        if (!roomAtAnchor(screen, x, y, room)) return false;
        extent.clipTo(room);
        unsigned char* const start = pixelAddress(screen, x, y);
        const int32_t step = rowStep(screen, 0);
        if (i == 0) {
            plan.destination = start;
            plan.destinationStep = step;
        } else {
            plan.sources[i - 1] = start;
            plan.sourceSteps[i - 1] = step;
        }
    }
    plan.rows = static_cast<uint32_t>(extent.rows);
    plan.quadwordsPerRow = static_cast<uint32_t>(times3(extent.blocks()));
    return true;
}

}  // namespace frame_steps

// Runs one operation on a destination; `arguments` are the export's arguments after the destination.
[[gnu::always_inline]] inline OpResult runOperation(KorvanState& state, const Operation& operation,
                                                    const HostScreen* destination, const int32_t (&arguments)[3]) {
    using namespace frame_steps;
    // Without MMX the kernels cannot run, and executing one would fault in the host.
    if (state.cpu.mmxPresent == 0) return refused;
    if (destination == nullptr || screenPaletteMode(destination) != 0) return refused;
    if (!screenIsConsistent(destination)) return refused;

    CallScreens call;  // set up to its count, the only entries read
    call.count = 1 + operation.sources;
    call.screens[0] = destination;
    call.anchorX[0] = screenPosX(destination);
    call.anchorY[0] = screenPosY(destination);
    for (int i = 0; i < operation.sources; ++i) {
        int32_t slotArgument = arguments[i];
        if (!slotIsUsable(state, slotArgument)) return refused;
        const ScreenSlot& slot = state.slots.slots[slotArgument];
        if (!screenIsConsistent(slot.screen)) return refused;
        call.screens[1 + i] = slot.screen;
        call.anchorX[1 + i] = slot.anchorX;
        call.anchorY[1 + i] = slot.anchorY;
    }

    KernelConstants constants{};
    if (operation.prepare != nullptr) operation.prepare(state, arguments, constants);

    // The planning sets the fields of the destination and of each source; those past the
    // sources are cleared field by field once it has passed, where a whole-struct clear
    // would cost a string store.
    PassPlan plan;
    const bool planned = state.region.enabled == 0 ? planWholeBuffer(call, operation.unit, plan)
                                                   : planRegion(state.region, call, plan);
    if (!planned) return refused;
    for (int i = operation.sources; i < maxSources; ++i) plan.sources[i] = nullptr, plan.sourceSteps[i] = 0;
    if (plan.rows == 0) return success;
    choosePass(operation.passes, state.streamingStoresFrom, operation.sources, plan)(plan, constants);
    return success;
}

}  // namespace korvan
