// The randomized differential test: random screens and random calls, run on a library and
// on the model side by side, every byte compared after every call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "support/library.h"
#include "support/test_screen.h"

namespace korvan::test {

// The seed from KORVAN_SEED, or a fixed one.
uint32_t differentialSeed();

// Runs `worlds` worlds of `calls` calls each, a new library for every world, with the
// buffers and records of every world in `layout`. Returns an empty string when every
// result, byte, guard and record matched, or else the seed, the first call that differed
// and how. A fault inside a call is reported with the call (see FaultReport).
std::string runDifferential(const std::function<std::unique_ptr<Library>()>& makeLibrary, uint32_t seed,
                            int worlds, int calls, MemoryLayout layout = MemoryLayout::guardBytes);

}  // namespace korvan::test
