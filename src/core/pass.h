// The walk over the bytes of one call: rows of quadwords on up to three screens.
#pragma once

#include "core/kernel.h"

namespace korvan {

constexpr int maxSources = 2;

// How a pass of a set wider than 8 bytes stores its rows, which its choice decides and
// each pass of a set's table does in one way alone: in whole vectors from each row's
// start; in vectors aligned to the destination (or the sources, where they share an
// alignment); or, for a kernel that only writes its destination, also aligned and past the
// cache, since the lines would be read in only to be overwritten. Other kernels store a
// streaming pass's rows aligned through the cache.
enum class RowStores : uint8_t { fromRowStart, aligned, streaming };

// Where a pass starts on each screen, how long its rows are, and how each pointer gets
// from one row's start to the next. The whole-buffer pass is a single row.
struct PassPlan {
    uint32_t rows;
    uint32_t quadwordsPerRow;
    unsigned char* destination;
    const unsigned char* sources[maxSources];  // null past the operation's sources
    int32_t destinationStep;                   // subtracted after each row
    int32_t sourceSteps[maxSources];
};

// Clears the state of the registers that a pass used when it ends: EMMS, so that the host
// finds the x87 registers empty, and VZEROUPPER after vectors with upper halves. This is
// the only place where the library executes either.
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

}  // namespace korvan
