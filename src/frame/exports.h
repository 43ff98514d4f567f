// The library's entry points as the host calls them: four 32-bit arguments, standard call.
// The module-definition files give each its exported name; the pixel operations' come
// from the operation list.
#pragma once

#include <cstdint>

#include "core/operation_list.h"
#include "screen/host_screen.h"

extern "C" {
int32_t __stdcall exportVer(int32_t, int32_t, int32_t, int32_t);
int32_t __stdcall exportCpu(int32_t* info, int32_t, int32_t, unsigned char* vendor);
int32_t __stdcall exportSet(const korvan::HostScreen* screen, int32_t, int32_t, int32_t);
int32_t __stdcall exportMod(int32_t enable, int32_t width, int32_t height, int32_t);
#define KORVAN_DECLARE_EXPORT(word, Kernel, ordinal, sources, unit, preparation, function) \
    int32_t __stdcall export##Kernel(const korvan::HostScreen* destination, int32_t a, int32_t b, int32_t c);
KORVAN_OPERATIONS(KORVAN_DECLARE_EXPORT)
#undef KORVAN_DECLARE_EXPORT
}
