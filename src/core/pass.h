// The walk over the bytes of one call: rows of quadwords on up to three screens.
#pragma once

#include "core/kernel.h"

namespace korvan {

constexpr int maxSources = 2;

// Where a pass starts on each screen, how long its rows are, and how each pointer gets
// from one row's start to the next. The whole-buffer pass is a single row.
struct PassPlan {
    uint32_t rows;
    uint32_t quadwordsPerRow;
    unsigned char* destination;
    const unsigned char* sources[maxSources];  // null past the operation's sources
    int32_t destinationStep;                   // subtracted after each row
    int32_t sourceSteps[maxSources];
    // The pass is long enough that a kernel which only writes the destination should
    // store it past the cache, since its lines would be read in only to be overwritten.
    bool streamingStores;
};

// Clears the MMX state when a pass ends, so that the host finds the x87 registers empty,
// and after AVX code the upper halves of the vector registers too. This is the only place
// where the library executes EMMS.
template <bool clearUpperState>
class PassStateGuard {
public:
    PassStateGuard() = default;
    PassStateGuard(const PassStateGuard&) = delete;
    PassStateGuard& operator=(const PassStateGuard&) = delete;
    ~PassStateGuard() {
        asm volatile("emms" ::: "memory");
        if constexpr (clearUpperState) asm volatile("vzeroupper" ::: "memory");
    }
};

// Steps a pointer back by `step` bytes as address arithmetic, so that stepping past the
// last row of a buffer forms no out-of-range pointer.
template <class Pointer>
Pointer stepBack(Pointer pointer, int32_t step) {
    return reinterpret_cast<Pointer>(reinterpret_cast<uintptr_t>(pointer) - static_cast<uint32_t>(step));
}

// Calls row(destination, first, second, quadwords) for every row of the plan, top row
// first, then clears the processor state that the kernels used.
template <bool clearUpperState = false, class Row>
void walkPass(const PassPlan& plan, const Row& row) {
    PassStateGuard<clearUpperState> guard;
    unsigned char* destination = plan.destination;
    const unsigned char* first = plan.sources[0];
    const unsigned char* second = plan.sources[1];
    for (uint32_t r = plan.rows; r != 0; --r) {
        row(destination, first, second, plan.quadwordsPerRow);
        destination = stepBack(destination, plan.destinationStep);
        first = stepBack(first, plan.sourceSteps[0]);
        second = stepBack(second, plan.sourceSteps[1]);
    }
}

}  // namespace korvan
