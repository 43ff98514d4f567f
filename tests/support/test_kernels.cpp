#include "support/test_kernels.h"

#include <cstring>

namespace korvan::test {

std::vector<KernelCall>& kernelCalls() {
    static std::vector<KernelCall> calls;
    return calls;
}

namespace {

// Calls row(destination, first, second, quadwords) for every row of the plan, top row
// first, then clears the MMX state.
template <class Row>
void walkPass(const PassPlan& plan, const Row& row) {
    // Named so that it lasts until the function returns; an unnamed temporary would end before the
    // first row.
    const PassStateGuard<false> guard;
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

void touchRow(unsigned char* destination, const unsigned char* first, const unsigned char* second,
              uint32_t quadwords) {
    kernelCalls().push_back({destination, first, second, quadwords});
    for (uint32_t q = 0; q < quadwords; ++q) {
        unsigned char d[8], a[8] = {}, b[8] = {};
        std::memcpy(d, destination + 8 * q, 8);
        if (first != nullptr) std::memcpy(a, first + 8 * q, 8);
        if (second != nullptr) std::memcpy(b, second + 8 * q, 8);
        // Wraps modulo 256: d = 250 with a first source of 10 gives 5.
        for (int i = 0; i < 8; ++i) d[i] = static_cast<unsigned char>(d[i] + 1 + a[i] + b[i]);
        std::memcpy(destination + 8 * q, d, 8);
    }
}

}  // namespace

void touchPass(const PassPlan& plan, const KernelConstants&) { walkPass(plan, touchRow); }

void touchPassUsingMmx(const PassPlan& plan, const KernelConstants&) {
    walkPass(plan, [](unsigned char* destination, const unsigned char* first, const unsigned char* second,
                      uint32_t quadwords) {
        // Marks the x87 registers as in use, so a pass that left them so would show in
        // fpuTagWord().
        asm volatile("pxor %%mm0, %%mm0" ::: "mm0");
        touchRow(destination, first, second, quadwords);
    });
}

uint16_t fpuTagWord() {
    uint32_t environment[7];
    // fnstenv also masks the floating-point exceptions; fldenv puts the saved control word back.
    asm volatile("fnstenv %0\n\tfldenv %0" : "=m"(environment));
    return static_cast<uint16_t>(environment[2]);
}

}  // namespace korvan::test
