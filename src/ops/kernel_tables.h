// The kernel tables of the instruction sets, and the choice of one.
#pragma once

#include "core/kernel_table.h"
#include "core/pass.h"

namespace korvan {

// Each operation's pass, by the operation's word: AVX2's own; AVX2's handing AVX-512 the
// passes where 64-byte vectors measured faster; and AVX-512's own. Where one set's pass
// hands a pass to the other's, it does so once its rows are known not to be short, so
// that a small region's pass runs in one set's code from its start.
#define KORVAN_DECLARE_PASS(word, Kernel, ordinal, sources, unit, preparation, function) \
    void word(const PassPlan& plan, const KernelConstants& constants);
namespace avx2_passes {
KORVAN_OPERATIONS(KORVAN_DECLARE_PASS)
}
namespace avx2_passes_beside_avx512 {
KORVAN_OPERATIONS(KORVAN_DECLARE_PASS)
}
namespace avx512_passes {
KORVAN_OPERATIONS(KORVAN_DECLARE_PASS)
}
#undef KORVAN_DECLARE_PASS

// True for the passes whose rows 64-byte vectors measured faster than AVX2's on the
// machine the sets were tuned on (docs/PERFORMANCE.md): rows from 4 KB up, in passes of up
// to 1 MB a screen, which stay in the second-level cache. Beyond the cache, the lines that
// every unaligned 64-byte load crosses cost more than the wider arithmetic saves; in
// shorter rows, the set-up of the row and of a masked tail outweighs it.
inline bool avx512RowsFaster(const PassPlan& plan) {
    const uint32_t rowBytes = plan.quadwordsPerRow * 8;
    return rowBytes >= 4096 && plan.rows <= (1u << 20) / rowBytes;
}

// True for a kernel whose short rows 64-byte vectors measured faster too: a blend of two
// sources, whose work a vector hides the cost of a masked tail.
constexpr bool avx512ShortRowsFaster(int sources, bool longArithmetic) { return sources == 2 && longArithmetic; }

KernelTable referenceKernels();
KernelTable mmxKernels();
KernelTable sse2Kernels();
KernelTable avx2Kernels();
KernelTable avx512Kernels();

// The table of one instruction set.
inline KernelTable kernelTableFor(InstructionSet set) {
    switch (set) {
        case InstructionSet::reference: return referenceKernels();
        case InstructionSet::sse2: return sse2Kernels();
        case InstructionSet::avx2: return avx2Kernels();
        case InstructionSet::avx512: return avx512Kernels();
        case InstructionSet::mmx: break;
    }
    return mmxKernels();
}

}  // namespace korvan
