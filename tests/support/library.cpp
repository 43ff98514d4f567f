/*
 * Puts the library's core and the model behind one call interface, so that a test can make the
 * same call on both and compare the results. A call is an entry and four 32-bit integers, which a
 * switch turns into the pointers or numbers that the entry takes. Each core object starts and
 * holds a state of its own, on which its later calls build. The remaining functions work out which
 * kernel sets this processor can run.
 */
#include "support/library.h"

#include "cpu/processor.h"
#include "cpu/processor_query.h"
#include "frame/startup.h"
#include "traversal/operations.h"
#include "slots/slot_table.h"
#include "traversal/region.h"

namespace korvan::test {
namespace {

// Going through uint32_t keeps a 64-bit build from extending the sign: 0x80000000 arrives as a
// negative number and must not become 0xFFFFFFFF80000000. The screen must lie in the low 4 GB.
const HostScreen* screenArgument(int32_t a) {
    return reinterpret_cast<const HostScreen*>(static_cast<uintptr_t>(static_cast<uint32_t>(a)));
}

class CoreLibrary final : public Library {
public:
    CoreLibrary(KernelSet set, bool streamEveryPass) {
        startUp(state_, realProcessor());
        // Must follow startUp, which fills in the passes it chose for this processor; the given
        // set then replaces them.
        useKernelSet(state_, set);
        if (streamEveryPass) state_.streamingStoresFrom = 0;
    }

    int32_t call(Entry entry, int32_t a, int32_t b, int32_t c, int32_t d) override {
        const HostScreen* screen = screenArgument(a);
        switch (entry) {
            case Entry::ver: return versionResult;
            case Entry::cpu:
                return queryProcessor(state_, reinterpret_cast<int32_t*>(static_cast<uintptr_t>(a)),
                                      reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(d)));
            case Entry::set: return registerScreen(state_, screen);
            // Here `a` is a plain number, so the pointer made from it above must not be read.
            case Entry::mod: return setRegionMode(state_, a, b, c);
#define KORVAN_CALL_OPERATION(word, Kernel, ordinal, sources, unit, preparation, function) \
    case Entry::word: return function(state_, screen, b, c, d);
            // Makes one case for each operation in the list, so a new one is reached without an
            // edit here. ModelLibrary::call needs its case written by hand.
            KORVAN_OPERATIONS(KORVAN_CALL_OPERATION)
#undef KORVAN_CALL_OPERATION
        }
        return 0x7FFFFFFF;
    }

private:
    KorvanState state_{};
};

}  // namespace

const char* entryName(Entry entry) { return host::exportNames[static_cast<int>(entry)]; }

std::unique_ptr<Library> coreLibrary(KernelSet set, bool streamEveryPass) {
    return std::make_unique<CoreLibrary>(set, streamEveryPass);
}

std::vector<KernelSet> everyKernelSet() {
    std::vector<KernelSet> sets;
    for (int set = 0; set <= static_cast<int>(widestKernelSet); ++set) sets.push_back(static_cast<KernelSet>(set));
    return sets;
}

std::string whyThisProcessorCannotRun(KernelSet set) {
    // The reference has no counterpart in the library, so librarySetOf would give -1 for it.
    if (set == KernelSet::reference) return "";
    KorvanState state{};
    // Started only to learn which set start-up picks. If that is sse2 (1), mmx (0) and sse2 pass
    // the test below, and avx2 (2) gets the message.
    startUp(state, realProcessor());
    // Each set needs what the ones before it need, and start-up chose the widest it could.
    if (static_cast<int>(librarySetOf(set)) <= static_cast<int>(state.instructionSet)) return "";
    return std::string("this processor has no ") + kernelSetName(set) +
           ", or the system does not save the registers of that set (the " + kernelSetName(set) +
           " kernels were not run)";
}

// Narrowest first, and never empty, as the reference always runs.
std::vector<KernelSet> testedKernelSets() {
    std::vector<KernelSet> sets;
    for (KernelSet set : everyKernelSet())
        if (whyThisProcessorCannotRun(set).empty()) sets.push_back(set);
    return sets;
}

int32_t ModelLibrary::call(Entry entry, int32_t a, int32_t b, int32_t c, int32_t d) {
    const HostScreen* screen = screenArgument(a);
    switch (entry) {
        case Entry::ver: return model_.ver();
        case Entry::cpu: return 0x7FFFFFFF;  // the model has no processor
        case Entry::set: return model_.set(screen);
        case Entry::mod: return model_.mod(a, b, c);
        case Entry::inc: return model_.inc(screen, b, c, d);
        case Entry::dec: return model_.dec(screen, b, c, d);
        case Entry::neg: return model_.neg(screen);
        case Entry::add: return model_.add(screen, b);
        case Entry::sub: return model_.sub(screen, b);
        case Entry::mix: return model_.mix(screen, b, c);
        case Entry::abc: return model_.abc(screen, b, c, d);
        case Entry::msk: return model_.msk(screen, b, c);
    }
    return 0x7FFFFFFF;
}

std::unique_ptr<ModelLibrary> modelLibrary() { return std::make_unique<ModelLibrary>(); }

}  // namespace korvan::test
