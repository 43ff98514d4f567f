// The sets of kernels that the tests run every kernel with: the scalar reference, which only
// the tests build, then each of the library's sets, narrowest first. A set added to the
// library is added here, and every test that runs each set runs it.
#pragma once

#include <cstdint>
#include <string>

#include "core/state.h"
#include "ops/pass_choice.h"

namespace korvan::test {

enum class KernelSet : uint8_t { reference, mmx, sse2, avx2 };
constexpr KernelSet widestKernelSet = KernelSet::avx2;

static_assert(sizeof instructionSets / sizeof instructionSets[0] == static_cast<int>(widestKernelSet),
              "the tests' list names every set of the library");

// The library's set of a KernelSet other than the reference.
constexpr InstructionSet librarySetOf(KernelSet set) { return static_cast<InstructionSet>(static_cast<int>(set) - 1); }

inline const char* kernelSetName(KernelSet set) {
    return set == KernelSet::reference ? "reference" : instructionSetName(librarySetOf(set));
}

// Names a parameterised test after its set, from the test framework's parameter info,
// without this header depending on the framework.
struct KernelSetTestName {
    template <class ParamInfo>
    std::string operator()(const ParamInfo& info) const {
        return kernelSetName(info.param);
    }
};
inline constexpr KernelSetTestName kernelSetTestName{};

// Every kernel of the library on the plain byte operations (support/scalar.h).
KernelTable referenceKernels();

// The passes of one set as start-up would fill them; the reference's run in order alone.
PassTable passTableOf(KernelSet set);

// Gives a started state the passes of one set.
void useKernelSet(KorvanState& state, KernelSet set);

}  // namespace korvan::test
