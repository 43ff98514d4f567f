// Kept out of the DLL, which nothing of it calls: the tests and the benchmark link it from
// the core library.
#include "frame/startup.h"

namespace korvan {

void forceInstructionSet(KorvanState& state, InstructionSet set) {
    state.instructionSet = set;
    state.passes = passTableOf(set);
}

}  // namespace korvan
