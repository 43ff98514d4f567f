// The library's process-wide state, passed to the core as one object.
#pragma once

#include <cstdint>

#include "core/pass_table.h"

namespace korvan {

class Processor;
struct HostScreen;
enum class InstructionSet : uint8_t;  // named in ops/pass_choice.h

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

struct KorvanState {
    CpuFlags cpu;
    SlotTable slots;
    RegionMode region;
    ColourPattern pattern;
    const Processor* processor;  // answers the processor query; set by start-up
    InstructionSet instructionSet;  // the widest the processor and the system support
    PassTable passes;               // each operation's passes in that set, set by start-up
    // Destination bytes from which a pass that only writes its destination streams its
    // stores; start-up sets it, and tests set it low to stream on small screens.
    uint32_t streamingStoresFrom;
};

}  // namespace korvan
