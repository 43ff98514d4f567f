// The driver that every kernel runs in: it turns a kernel of quadwords into a pass.
#pragma once

#include "ops/vectors.h"
#include "traversal/operation_frame.h"
#include "traversal/pass.h"

namespace korvan {

// What a kernel reads, and the unit it is applied in.
struct KernelShape {
    int sources;             // 0, 1 or 2
    bool readsDestination;   // false when the destination is only written
    WholeBufferUnit unit;    // group: quadwords in threes, meeting pattern quadwords 0, 1 and 2
};

// The base of kernels that need no constants.
template <class Vector>
struct StatelessKernel {
    using VectorType = Vector;
    explicit StatelessKernel(const KernelConstants&) {}
};

// Loads one quadword's operands, applies the kernel at pattern position `position`, and
// stores the result; every operand is read before the store.
template <int position, class Kernel>
inline void applyAt(const Kernel& kernel, unsigned char* destination, const unsigned char* first,
                    const unsigned char* second, uint32_t offset) {
    using Vector = typename Kernel::VectorType;
    constexpr KernelShape shape = Kernel::shape;
    Vector d{}, a{}, b{};
    if constexpr (shape.readsDestination) d = loadQuadword<Vector>(destination + offset);
    if constexpr (shape.sources >= 1) a = loadQuadword<Vector>(first + offset);
    if constexpr (shape.sources >= 2) b = loadQuadword<Vector>(second + offset);
    storeQuadword(destination + offset, kernel.template apply<position>(d, a, b));
}

// Runs a kernel along one row of `quadwords` quadwords, in increasing address order.
template <class Kernel>
inline void kernelRow(const Kernel& kernel, unsigned char* destination, const unsigned char* first,
                      const unsigned char* second, uint32_t quadwords) {
    if constexpr (Kernel::shape.unit == WholeBufferUnit::group) {
        uint32_t offset = 0;
        for (uint32_t groups = quadwords / 3; groups != 0; --groups, offset += 24) {
            applyAt<0>(kernel, destination, first, second, offset);
            applyAt<1>(kernel, destination, first, second, offset + 8);
            applyAt<2>(kernel, destination, first, second, offset + 16);
        }
    } else {
        const uint32_t bytes = quadwords * 8;
        for (uint32_t offset = 0; offset < bytes; offset += 8) applyAt<0>(kernel, destination, first, second, offset);
    }
}

// The pass of one kernel: its constants are set up once, outside every loop.
template <class Kernel>
void kernelPass(const PassPlan& plan, const KernelConstants& constants) {
    const Kernel kernel(constants);
    walkPass(plan, [&kernel](unsigned char* destination, const unsigned char* first, const unsigned char* second,
                             uint32_t quadwords) { kernelRow(kernel, destination, first, second, quadwords); });
}

}  // namespace korvan
