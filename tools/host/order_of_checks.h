// The host's own reading of the library's documented order of checks: which check refuses
// a call, in the words of the API, or that the call succeeds. It keeps its own copy of
// the slots and the region mode, and never asks the library.
#pragma once

#include <cstdint>
#include <string>

#include "host/korvan_api.h"
#include "korvan.h"

namespace korvan::host {

class OrderOfChecks {
public:
    // `mmx`: whether the processor has MMX, as the host finds it.
    explicit OrderOfChecks(bool mmx) : mmx_(mmx) {}

    // Why the call would be refused, as a message ends; empty when it would return its
    // success value. `screen` is the record passed first, or null for ver, cpu and mod;
    // `numbers` are the other arguments, in their places (numbers[0] unused with a screen).
    std::string refusal(Export which, const HostScreen* screen, const int32_t numbers[4]) const;

    // Changes the slots and the region mode as the call does, by the same reading.
    void record(Export which, const HostScreen* screen, const int32_t numbers[4]);

private:
    struct Slot {
        bool inUse = false;
        const HostScreen* screen = nullptr;
        int32_t anchorX = 0, anchorY = 0;
    };

    // Why a screen cannot be processed: palette mode or an inconsistent record; or empty.
    std::string unusable(const HostScreen& screen, const std::string& name) const;

    bool mmx_;
    Slot slots_[8];
    bool regionOn_ = false;
};

// Whether this processor has MMX, by the host's own test.
bool processorHasMmx();

}  // namespace korvan::host
