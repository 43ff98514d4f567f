// The walk over the bytes of one call: rows of quadwords on up to three screens.
#pragma once

#include "traversal/kernel.h"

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
};

// Runs the kernel over every row of the plan, then clears the MMX state.
void runPass(const PassPlan& plan, RowKernel kernel, const KernelConstants& constants);

}  // namespace korvan
