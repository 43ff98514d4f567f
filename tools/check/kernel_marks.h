// Which kernels a call into Korvan.dll ran, told from the registers it left changed, with
// no help from the library: every register is set to all ones before the call and read
// after it.
#pragma once

#include <cstdint>
#include <string>

namespace korvan::check {

using Export = int32_t(__stdcall*)(int32_t, int32_t, int32_t, int32_t);

// The kernels that a library may run; none where the processor has no MMX.
enum class KernelSet { none, mmx, sse2, avx2 };

// "the AVX2 kernels", "no kernels", ...
const char* kernelSetName(KernelSet set);

// Which registers this processor lets a caller mark: the MMX registers alone, the XMM
// registers too, or the whole YMM registers; none without MMX.
enum class Marking { none, mmx, xmm, ymm };

// What this program's own processor and system allow, from its own CPUID and XGETBV.
Marking markingOnThisProcessor();

// The eight vector registers, the MMX registers and the result, as one call left them.
struct MarkedCall {
    unsigned char vector[8][32];  // YMM0 to YMM7; the parts a marking cannot reach stay all ones
    unsigned char mmx[8][8];
    int32_t result;
};

// Calls an export with four arguments, every register that `marking` reaches all ones before it.
MarkedCall callMarked(Export function, const int32_t (&arguments)[4], Marking marking);

// The kernels that the call ran, as kernelSetName gives them, or what else the registers say.
std::string kernelsThatRan(const MarkedCall& call);

}  // namespace korvan::check
