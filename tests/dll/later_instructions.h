// Tells, from an instruction's bytes, whether a Pentium with MMX lacks it: the dynamic
// twin of the instruction audit, for a trace of what a call executes.
#pragma once

namespace korvan::test {

// What the 32-bit instruction at `code` needs beyond a Pentium with MMX ("CMOVcc", "SSE",
// ...), or null when that processor has it.
const char* laterInstruction(const unsigned char* code);

}  // namespace korvan::test
