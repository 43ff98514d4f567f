// The exported functions, bound to the one process-wide state.
#include "frame/exports.h"

#include "cpu/processor_query.h"
#include "frame/process_state.h"
#include "ops/operations.h"
#include "slots/slot_table.h"
#include "traversal/region.h"

using korvan::HostScreen;

extern "C" {

int32_t __stdcall exportVer(int32_t, int32_t, int32_t, int32_t) { return korvan::versionResult; }

int32_t __stdcall exportCpu(int32_t* info, int32_t, int32_t, unsigned char* vendor) {
    return korvan::queryProcessor(korvan::processState, info, vendor);
}

int32_t __stdcall exportSet(const HostScreen* screen, int32_t, int32_t, int32_t) {
    return korvan::registerScreen(korvan::processState, screen);
}

int32_t __stdcall exportMod(int32_t enable, int32_t width, int32_t height, int32_t) {
    return korvan::setRegionMode(korvan::processState, enable, width, height);
}

int32_t __stdcall exportInc(const HostScreen* destination, int32_t red, int32_t green, int32_t blue) {
    return korvan::brighten(korvan::processState, destination, red, green, blue);
}

int32_t __stdcall exportDec(const HostScreen* destination, int32_t red, int32_t green, int32_t blue) {
    return korvan::darken(korvan::processState, destination, red, green, blue);
}

int32_t __stdcall exportNeg(const HostScreen* destination, int32_t, int32_t, int32_t) {
    return korvan::invert(korvan::processState, destination);
}

int32_t __stdcall exportAdd(const HostScreen* destination, int32_t sourceSlot, int32_t, int32_t) {
    return korvan::addScreen(korvan::processState, destination, sourceSlot);
}

int32_t __stdcall exportSub(const HostScreen* destination, int32_t sourceSlot, int32_t, int32_t) {
    return korvan::subtractScreen(korvan::processState, destination, sourceSlot);
}

int32_t __stdcall exportMix(const HostScreen* destination, int32_t sourceSlot, int32_t rate, int32_t) {
    return korvan::mixScreen(korvan::processState, destination, sourceSlot, rate);
}

int32_t __stdcall exportAbc(const HostScreen* destination, int32_t slotA, int32_t slotB, int32_t rate) {
    return korvan::blendScreens(korvan::processState, destination, slotA, slotB, rate);
}

int32_t __stdcall exportMsk(const HostScreen* destination, int32_t pictureSlot, int32_t maskSlot, int32_t) {
    return korvan::maskScreen(korvan::processState, destination, pictureSlot, maskSlot);
}

}  // extern "C"
