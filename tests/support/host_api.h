// The library as the stand-in host's script runner reaches it, for the tests: the core,
// or, in the Windows build, the real DLL.
#pragma once

#include <memory>

#include "host/korvan_api.h"
#include "support/library.h"

#ifdef _WIN32
#include "dll/korvan_dll.h"
#endif

namespace korvan::test {

// The core on a state of its own.
class CoreApi final : public host::KorvanApi {
public:
    int32_t call(host::Export which, int32_t a, int32_t b, int32_t c, int32_t d) override {
        return core_->call(which, a, b, c, d);
    }

private:
    std::unique_ptr<Library> core_ = coreLibrary(KernelSet::mmx);
};

#ifdef _WIN32
// The real DLL, loaded by name and called as korvan-host calls it. Its state may outlive
// one object, while another holds the library.
class DllApi final : public host::KorvanApi {
public:
    int32_t call(host::Export which, int32_t a, int32_t b, int32_t c, int32_t d) override {
        return dll_.get(host::exportNames[static_cast<int>(which)])(a, b, c, d);
    }

private:
    KorvanDll dll_;
};
// The library that the host's tests run scripts on: the DLL under Windows, the core elsewhere.
using HostTestApi = DllApi;
#else
using HostTestApi = CoreApi;
#endif

}  // namespace korvan::test
