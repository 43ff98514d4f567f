#include "traversal/pass.h"

namespace korvan {
namespace {

// Clears the MMX state when a pass ends, so that the host finds the x87 registers empty.
// This is the only place where the library executes EMMS.
struct MmxStateGuard {
    MmxStateGuard() = default;
    MmxStateGuard(const MmxStateGuard&) = delete;
    MmxStateGuard& operator=(const MmxStateGuard&) = delete;
    ~MmxStateGuard() { asm volatile("emms" ::: "memory"); }
};

// Steps are applied as address arithmetic, so that stepping past the last row of a
// buffer forms no out-of-range pointer.
template <class Pointer>
Pointer stepBack(Pointer pointer, int32_t step) {
    return reinterpret_cast<Pointer>(reinterpret_cast<uintptr_t>(pointer) - static_cast<uint32_t>(step));
}

}  // namespace

void runPass(const PassPlan& plan, RowKernel kernel, const KernelConstants& constants) {
    MmxStateGuard guard;
    unsigned char* destination = plan.destination;
    const unsigned char* first = plan.sources[0];
    const unsigned char* second = plan.sources[1];
    for (uint32_t row = 0; row < plan.rows; ++row) {
        kernel(destination, first, second, plan.quadwordsPerRow, constants);
        destination = stepBack(destination, plan.destinationStep);
        first = stepBack(first, plan.sourceSteps[0]);
        second = stepBack(second, plan.sourceSteps[1]);
    }
}

}  // namespace korvan
