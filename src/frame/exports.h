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
}
