// The twelve entry points, as the host calls them, behind one interface, so that the same
// test can drive the core, the real DLL and the model.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/state.h"
#include "host/korvan_api.h"
#include "model/model.h"
#include "support/instruction_sets.h"

namespace korvan::test {

// The exports in the order of their ordinals, as the public header lists them.
using Entry = host::Export;

const char* entryName(Entry entry);  // the export's name, "_mmx_ver@16" for Entry::ver

class Library {
public:
    virtual ~Library() = default;
    virtual int32_t call(Entry entry, int32_t a, int32_t b, int32_t c, int32_t d) = 0;
};

// The core on a fresh state of its own, started on this processor with the kernels of one set.
// The core with one instruction set's kernels; with `streamEveryPass`, every pass that may
// bypass the cache does, however small, so that small screens reach the streaming stores.
std::unique_ptr<Library> coreLibrary(KernelSet set, bool streamEveryPass = false);

// Every set of kernels this processor can run, the reference first.
std::vector<KernelSet> testedKernelSets();

// Every set of kernels, those this processor cannot run too, so that tests can show them as
// skipped; and why this processor cannot run a set, or "" when it can.
std::vector<KernelSet> everyKernelSet();
std::string whyThisProcessorCannotRun(KernelSet set);

// The model behind the same interface, with the model itself in reach for its self-check.
class ModelLibrary final : public Library {
public:
    int32_t call(Entry entry, int32_t a, int32_t b, int32_t c, int32_t d) override;
    const Model& model() const { return model_; }

private:
    Model model_;
};

std::unique_ptr<ModelLibrary> modelLibrary();

// Passes a record pointer as the host does, in a 32-bit argument.
inline int32_t argument(const void* pointer) { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(pointer)); }

}  // namespace korvan::test
