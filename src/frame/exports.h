// The library's entry points as the host calls them: four 32-bit arguments, standard call.
// The module-definition file gives each its exported name.
#pragma once

#include <cstdint>

#include "host/host_screen.h"

extern "C" {
int32_t __stdcall exportVer(int32_t, int32_t, int32_t, int32_t);
int32_t __stdcall exportCpu(int32_t* info, int32_t, int32_t, unsigned char* vendor);
int32_t __stdcall exportSet(const korvan::HostScreen* screen, int32_t, int32_t, int32_t);
int32_t __stdcall exportMod(int32_t enable, int32_t width, int32_t height, int32_t);
int32_t __stdcall exportInc(const korvan::HostScreen* destination, int32_t red, int32_t green, int32_t blue);
int32_t __stdcall exportDec(const korvan::HostScreen* destination, int32_t red, int32_t green, int32_t blue);
int32_t __stdcall exportNeg(const korvan::HostScreen* destination, int32_t, int32_t, int32_t);
int32_t __stdcall exportAdd(const korvan::HostScreen* destination, int32_t sourceSlot, int32_t, int32_t);
int32_t __stdcall exportSub(const korvan::HostScreen* destination, int32_t sourceSlot, int32_t, int32_t);
int32_t __stdcall exportMix(const korvan::HostScreen* destination, int32_t sourceSlot, int32_t rate, int32_t);
int32_t __stdcall exportAbc(const korvan::HostScreen* destination, int32_t slotA, int32_t slotB, int32_t rate);
int32_t __stdcall exportMsk(const korvan::HostScreen* destination, int32_t pictureSlot, int32_t maskSlot, int32_t);
}
