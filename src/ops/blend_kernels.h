// Kernels of the weighted blends. Per byte, with r and c the two weights taken modulo 2^16:
//
//   result = ((a × r) mod 2^16 + (b × c) mod 2^16) mod 2^16, shifted right by 8.
//
// For a rate from 0 to 256, r + c = 256 and neither term passes 255 × 256, so this is
// floor((a × rate + b × (256 − rate)) / 256). Other rates wrap in the 16-bit lanes of the
// multiply and add; the shifted result is at most 255, so packing never saturates.
//
// The preparation names the form of the rate's class (BlendForm), and a blend's pass runs
// the whole pass in that form: the rows' loops hold no choice of their own.
#pragma once

#include "ops/isa/lane_blender.h"
#include "ops/pass_driver.h"

namespace korvan::KORVAN_KERNEL_TARGET {

// The two weights, broadcast once per call.
template <class Isa>
struct BlendKernel {
    explicit BlendKernel(const KernelConstants& c) : blend(c.firstWeight, c.secondWeight) {}
    typename Isa::Blender blend;
};

// Rates 256 and 0: one operand, whose bytes the kernel copies.
template <class Isa, bool first>
struct CopyBlender {
    using Vector = typename Isa::Vector;
    static constexpr bool arithmeticIsLong = false;
    CopyBlender(uint16_t, uint16_t) {}
    Vector operator()(Vector a, Vector b) const { return first ? a : b; }
};

// The blender of each form: the set's own for the general form.
template <class Isa, BlendForm form>
struct FormBlender {
    using Type = typename Isa::Blender;
};
template <class Isa>
struct FormBlender<Isa, BlendForm::copyFirst> {
    using Type = CopyBlender<Isa, true>;
};
template <class Isa>
struct FormBlender<Isa, BlendForm::copySecond> {
    using Type = CopyBlender<Isa, false>;
};
template <class Isa>
struct FormBlender<Isa, BlendForm::halfway> {
    using Type = HalfwayBlender<Isa>;
};
template <class Isa>
struct FormBlender<Isa, BlendForm::difference> {
    using Type = DifferenceBlender<Isa, false>;
};
template <class Isa>
struct FormBlender<Isa, BlendForm::differenceSwapped> {
    using Type = DifferenceBlender<Isa, true>;
};

// A set whose blender is that of one form.
template <class Isa, BlendForm form>
struct InBlendForm : Isa {
    using Blender = typename FormBlender<Isa, form>::Type;
};

// A blend's kernel in one form, over each set that the driver hands it.
template <template <class> class Kernel, BlendForm form>
struct KernelInForm {
    template <class Isa>
    using Type = Kernel<InBlendForm<Isa, form>>;
};

// True for a set that has the instructions of `form`.
template <class Isa>
constexpr bool hasBlendForm(BlendForm form) {
    switch (form) {
        case BlendForm::general: return true;
        case BlendForm::copyFirst:
        case BlendForm::copySecond:
        case BlendForm::halfway: return Isa::averagesBytes;
        case BlendForm::difference:
        case BlendForm::differenceSwapped: return Isa::multipliesBytes;
    }
    return false;
}

// The pass of a blend in `form` if the set has it, in the general form otherwise, its rows
// stored one way (kernelPass).
template <template <class> class Kernel, class Isa, RowStores stores, uint32_t tailBytes, bool tailAlone>
struct BlendPasses {
    template <BlendForm form>
    [[gnu::always_inline]] static void inForm(const PassPlan& plan, const KernelConstants& constants) {
        if constexpr (form != BlendForm::general && hasBlendForm<Isa>(form))
            kernelPass<KernelInForm<Kernel, form>::template Type, Isa, stores, tailBytes, tailAlone>(plan, constants);
        else
            kernelPass<Kernel, Isa, stores, tailBytes, tailAlone>(plan, constants);
    }
};

// The pass of a blend, in the form that the preparation chose for the call.
template <template <class> class Kernel, class Isa, RowStores stores, uint32_t tailBytes, bool tailAlone>
void blendPass(const PassPlan& plan, const KernelConstants& constants) {
    using Passes = BlendPasses<Kernel, Isa, stores, tailBytes, tailAlone>;
    switch (constants.blendForm) {
        case BlendForm::copyFirst: return Passes::template inForm<BlendForm::copyFirst>(plan, constants);
        case BlendForm::copySecond: return Passes::template inForm<BlendForm::copySecond>(plan, constants);
        case BlendForm::halfway: return Passes::template inForm<BlendForm::halfway>(plan, constants);
        case BlendForm::difference: return Passes::template inForm<BlendForm::difference>(plan, constants);
        case BlendForm::differenceSwapped: return Passes::template inForm<BlendForm::differenceSwapped>(plan, constants);
        case BlendForm::general: break;
    }
    kernelPass<Kernel, Isa, stores, tailBytes, tailAlone>(plan, constants);
}

// The source, weight rate, blended into the destination, weight 256 − rate.
template <class Isa>
struct Mix : BlendKernel<Isa> {
    static constexpr KernelShape shape{true, 0, Isa::Blender::arithmeticIsLong, longRowVectorsPerStep.mix};
    using BlendKernel<Isa>::BlendKernel;
    using Vector = typename Isa::Vector;
    Vector apply(Vector d, Vector s, Vector, Vector) const { return this->blend(s, d); }
};

// Slot A, weight rate, blended with slot B; the destination is only written.
template <class Isa>
struct Abc : BlendKernel<Isa> {
    static constexpr KernelShape shape{false, 0, Isa::Blender::arithmeticIsLong, longRowVectorsPerStep.abc};
    using BlendKernel<Isa>::BlendKernel;
    using Vector = typename Isa::Vector;
    Vector apply(Vector, Vector a, Vector b, Vector) const { return this->blend(a, b); }
};

}  // namespace korvan::KORVAN_KERNEL_TARGET
