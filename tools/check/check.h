// korvan-check's work: Korvan.dll, loaded by name as a host loads it, checked on the
// processor this program runs on against a reference of its own.
#pragma once

#include <cstdint>
#include <cstdio>

#include "check/kernel_marks.h"

namespace korvan::check {

struct CheckOptions {
    uint32_t seed = 1;                    // of the random screens and calls
    int callsPerCheck = 150;              // random calls of each pixel export in each mode
    const KernelSet* expected = nullptr;  // when given, the kernels that start-up must have chosen
};

// Exit statuses of a check.
constexpr int everyCheckPassed = 0;
constexpr int aCheckFailed = 1;
constexpr int noLibrary = 2;

// Loads Korvan.dll, runs every check and prints one line a result to `out`, then a closing line.
int checkLibrary(std::FILE* out, const CheckOptions& options);

}  // namespace korvan::check
