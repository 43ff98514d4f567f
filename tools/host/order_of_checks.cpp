/*
 * Works out which check refuses a call, in words for a report, from its own record of the slots,
 * region mode and MMX support. refusal only reads that state; record runs refusal and then updates
 * the slots after set and region mode after mod. Calls must therefore be recorded in the order
 * they are made, because later answers rest on them. A slot keeps a pointer to its screen, so
 * changes to the screen's record count at once, but the anchor stays as it was at set.
 */
#include "host/order_of_checks.h"

namespace korvan::host {
namespace {

// What the order of checks needs of each pixel operation: where its slot arguments are
// and what the API calls them.
struct Operation {
    Export which;
    int slots;                 // 0, 1 or 2, in numbers[1] and numbers[2]
    const char* slotNames[2];  // in the API's words
};

// Each export that refusal does not answer in its switch needs a row here, because the result of
// operationOf is dereferenced there without a null test.
const Operation operations[] = {
    {Export::inc, 0, {}},
    {Export::dec, 0, {}},
    {Export::neg, 0, {}},
    {Export::add, 1, {"source slot"}},
    {Export::sub, 1, {"source slot"}},
    {Export::mix, 1, {"source slot"}},
    {Export::abc, 2, {"slot A", "slot B"}},
    {Export::msk, 2, {"picture slot", "mask slot"}},
};

const Operation* operationOf(Export which) {
    for (const Operation& operation : operations)
        if (operation.which == which) return &operation;
    return nullptr;
}

std::string screenName(const HostScreen& screen) { return "screen " + std::to_string(screen.screenId); }

std::string sizeOf(const HostScreen& screen) {
    return std::to_string(screen.width) + " x " + std::to_string(screen.height);
}

std::string point(int32_t x, int32_t y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

// "slot 3", or "slot 3 (11 AND 7)" when the argument was another number.
std::string slotName(int32_t argument) {
    // The mask also brings negative numbers into 0 to 7: -1 gives "slot 7 (-1 AND 7)".
    const int32_t n = argument & 7;
    return "slot " + std::to_string(n) + (n == argument ? "" : " (" + std::to_string(argument) + " AND 7)");
}

// An anchor is valid when 0 <= x <= width - 8 and 0 <= y < height, in 32-bit arithmetic
// widened so that width - 8 cannot wrap.
bool anchorIsValid(const HostScreen& screen, int32_t x, int32_t y) {
    // A width of 640 allows x up to 632, a width of 8 only x = 0, and a narrower screen no x at
    // all.
    return x >= 0 && y >= 0 && int64_t{x} <= int64_t{screen.width} - 8 && y < screen.height;
}

}  // namespace

std::string OrderOfChecks::unusable(const HostScreen& screen, const std::string& name) const {
    if (screen.paletteMode != 0) return name + " is in palette mode";
    if (screen.width < 0 || screen.height < 0 || screen.pixelBytes < 0)
        return name + "'s record is inconsistent (its width, height or pixelBytes is negative)";
    // Negative values are gone by now, so the casts keep each value. Even two sides of 2147483647
    // give a product that fits in 64 unsigned bits. A 10 x 10 screen needs 300 bytes.
    const uint64_t needed = 3 * uint64_t(screen.width) * uint64_t(screen.height);
    if (uint64_t(screen.pixelBytes) < needed)
        return name + "'s record is inconsistent (pixelBytes " + std::to_string(screen.pixelBytes) +
               " is less than 3 x " + sizeOf(screen) + ")";
    return "";
}

std::string OrderOfChecks::refusal(Export which, const HostScreen* screen, const int32_t numbers[4]) const {
    switch (which) {
        case Export::ver:
        case Export::cpu: return "";
        case Export::mod:
            // A first argument of 0 turns region mode off, and the size is then not looked at.
            if (numbers[0] == 0) return "";
            // 12 fails the mask, as 12 AND 7 is 4; 0 and -8 pass it and are caught by the second
            // test.
            if ((numbers[1] & 7) != 0 || numbers[1] < 8)
                return "a region's width must be a multiple of 8 from 8 up, not " + std::to_string(numbers[1]);
            if (numbers[2] < 1) return "a region's height must be at least 1, not " + std::to_string(numbers[2]);
            return "";
        case Export::set: {
            if (screen == nullptr) return "the screen is null";
            // A refused set still frees the slot that the screen's id selects, as record does
            // below. A null screen has no id, so that case frees nothing.
            const std::string freed = " (slot " + std::to_string(screen->screenId & 7) + " is now free)";
            if (!mmx_) return "the processor has no MMX" + freed;
            if (screen->paletteMode != 0) return screenName(*screen) + " is in palette mode" + freed;
            return "";
        }
        default: break;
    }

    // The order of checks of every pixel operation.
    const Operation& operation = *operationOf(which);
    if (!mmx_) return "the processor has no MMX";
    if (screen == nullptr) return "the destination is null";
    const std::string destination = screenName(*screen);
    if (std::string why = unusable(*screen, destination); !why.empty()) return why;
    for (int i = 0; i < operation.slots; ++i) {
        const int32_t argument = numbers[1 + i];
        const Slot& slot = slots_[argument & 7];
        if (!slot.inUse) return "the " + std::string(operation.slotNames[i]) + ", " + slotName(argument) + ", is free";
        // The source's record is read as it is now, not as it was at set, so a recorded screen
        // must stay alive and in place while its slot is in use.
        if (std::string why = unusable(*slot.screen, slotName(argument) + "'s " + screenName(*slot.screen));
            !why.empty())
            return why;
    }
    if (!regionOn_) {
        // Whole-screen mode: the sources read as many bytes as the destination's quadwords hold.
        const int64_t bytesRead = int64_t(uint32_t(screen->pixelBytes) >> 3) * 8;
        for (int i = 0; i < operation.slots; ++i) {
            const HostScreen& source = *slots_[numbers[1 + i] & 7].screen;
            const std::string name = slotName(numbers[1 + i]) + "'s " + screenName(source);
            if (source.width != screen->width || source.height != screen->height)
                return name + " is " + sizeOf(source) + " and " + destination + " " + sizeOf(*screen) +
                       ": with region mode off their sizes must match";
            // This matters when the destination claims more than its picture needs: a 10 x 10
            // destination with 320 bytes has 40 quadwords, so a source of the same size with 300
            // bytes is refused.
            if (source.pixelBytes < bytesRead)
                return name + " holds " + std::to_string(source.pixelBytes) + " bytes, fewer than the " +
                       std::to_string(bytesRead) + " that the pass reads";
        }
        // Anchors play no part with region mode off.
        return "";
    }
    // The destination's anchor is read from its record at the time of the call; the sources below
    // use the one saved in their slots.
    if (!anchorIsValid(*screen, screen->posX, screen->posY))
        return destination + "'s anchor " + point(screen->posX, screen->posY) + " leaves no 8 x 1 block inside its " +
               sizeOf(*screen) + " pixels";
    for (int i = 0; i < operation.slots; ++i) {
        const Slot& slot = slots_[numbers[1 + i] & 7];
        if (!anchorIsValid(*slot.screen, slot.anchorX, slot.anchorY))
            return slotName(numbers[1 + i]) + "'s anchor " + point(slot.anchorX, slot.anchorY) +
                   ", saved by set, leaves no 8 x 1 block inside " + screenName(*slot.screen) + "'s " +
                   sizeOf(*slot.screen) + " pixels";
    }
    return "";
}

void OrderOfChecks::record(Export which, const HostScreen* screen, const int32_t numbers[4]) {
    // Asked before any state changes, so that the answer is for the state the call met.
    const bool refused = !refusal(which, screen, numbers).empty();
    if (which == Export::mod && !refused) {
        // A refused mod does not get here, so the earlier mode stays on or off.
        regionOn_ = numbers[0] != 0;  // the rectangle's size plays no part in any check
    } else if (which == Export::set && screen != nullptr) {
        // Ids 3 and 11 share slot 3, and the later set replaces the earlier screen.
        Slot& slot = slots_[screen->screenId & 7];
        if (refused) slot.inUse = false;
        else slot = {true, screen, screen->posX, screen->posY};
    }
}

bool processorHasMmx() {
#if defined(__i386__) || defined(__x86_64__)
    // Asks the processor at run time. The feature name "mmx" is known to the compiler on x86
    // alone, hence the condition around it.
    return __builtin_cpu_supports("mmx");
#else
    return false;
#endif
}

}  // namespace korvan::host
