// One loaded copy of the library, for the Windows benchmarks: its registration, region and
// pixel exports, looked up by name as a host looks them up.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "bench_calls.h"

namespace korvan_bench {

using Export = int32_t(__stdcall*)(int32_t, int32_t, int32_t, int32_t);

inline int32_t arg(const void* p) { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(p)); }

struct KorvanDll {
    HMODULE module = nullptr;
    Export set = nullptr, mod = nullptr;
    Export pixelExports[8] = {};

    // Loads the DLL at `path` and looks up its exports; false, with the reason printed, if
    // it cannot.
    bool load(const char* path) {
        module = LoadLibraryA(path);
        if (module == nullptr) {
            std::fprintf(stderr, "korvan-bench: cannot load %s\n", path);
            return false;
        }
        const auto find = [&](const char* word) {
            const std::string name = std::string("_mmx_") + word + "@16";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
            const Export e = reinterpret_cast<Export>(GetProcAddress(module, name.c_str()));
#pragma GCC diagnostic pop
            if (e == nullptr) std::fprintf(stderr, "korvan-bench: %s has no export %s\n", path, name.c_str());
            return e;
        };
        set = find("set"), mod = find("mod");
        bool complete = set != nullptr && mod != nullptr;
        for (int op = 0; op < 8; ++op) complete = (pixelExports[op] = find(operations[op])) != nullptr && complete;
        return complete;
    }
};

}  // namespace korvan_bench
