// The library as the stand-in host's script runner reaches it, for the tests: the core,
// or, in the Windows build, the real DLL.
#pragma once

#include <memory>

#include "host/korvan_api.h"
#include "support/library.h"

namespace korvan::test {

// The core on a state of its own.
class CoreApi final : public host::KorvanApi {
public:
    int32_t call(host::Export which, int32_t a, int32_t b, int32_t c, int32_t d) override {
        return core_->call(which, a, b, c, d);
    }

private:
    std::unique_ptr<Library> core_ = coreLibrary(InstructionSet::mmx);
};

}  // namespace korvan::test
