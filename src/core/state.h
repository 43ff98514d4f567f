// The library's process-wide state, passed to the core as one object.
#pragma once

#include <cstdint>

#include "core/kernel_table.h"

namespace korvan {

class Processor;
struct HostScreen;

using OpResult = int32_t;
constexpr OpResult success = 0;
constexpr OpResult refused = -1;
constexpr OpResult versionResult = -20;

struct CpuFlags {
    uint32_t cpuidPresent;  // the EFLAGS bits that the ID-flag test changed
    uint32_t mmxPresent;    // 1 when the processor reports MMX
};

struct ScreenSlot {
    int32_t inUse;  // -1 when a screen is registered, 0 when free
    const HostScreen* screen;
    int32_t anchorX;
    int32_t anchorY;
};

constexpr int slotCount = 8;

struct SlotTable {
    ScreenSlot slots[slotCount];
};

struct RegionMode {
    int32_t enabled;
    int32_t width;
    int32_t height;
};

struct ColourPattern {
    alignas(8) unsigned char bytes[24];
};

// Passes that write at least this many destination bytes, and read none, store them past
// the cache. A blend of two such sources into it moves three times as many, more than a
// second-level cache of 1 MB holds, and streamed 0.81-0.87 of the cached time from 560 x 420
// screens up; below it the destination is still in the cache from its last use, and
// streaming it out measured up to 1.47 times slower.
constexpr uint32_t defaultStreamingStoresFrom = 512u << 10;

struct KorvanState {
    CpuFlags cpu;
    SlotTable slots;
    RegionMode region;
    ColourPattern pattern;
    const Processor* processor;  // answers the processor query; set by start-up
    InstructionSet instructionSet;  // the widest the processor and the system support
    KernelTable kernels;            // of that set
    // Kernels that read each quadword's operands just before they store it, for a pass
    // whose sources overlap its destination otherwise than byte for byte.
    KernelTable inOrderKernels;
    // Destination bytes from which a pass streams its stores; start-up sets the default,
    // and tests set it low to run the streaming stores on small screens.
    uint32_t streamingStoresFrom;
};

}  // namespace korvan
