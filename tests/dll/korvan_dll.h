// The real library, loaded by name and called through its exports as a host calls it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace korvan::test {

using Export = int32_t(__stdcall*)(int32_t, int32_t, int32_t, int32_t);

// What one call through an export did to the caller's stack and FPU.
struct CallEffects {
    int32_t result;
    int32_t argumentBytesRemoved;  // 16 for the standard-call convention
    uint16_t tagWord;              // 0xFFFF when the x87 registers were left empty
};

// Pushes four arguments, calls the export, and measures what it left behind.
CallEffects callAndMeasure(Export function, int32_t a, int32_t b, int32_t c, int32_t d);

class KorvanDll {
public:
    KorvanDll() : module_(LoadLibraryA("Korvan.dll")) {}
    ~KorvanDll() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    KorvanDll(const KorvanDll&) = delete;
    KorvanDll& operator=(const KorvanDll&) = delete;

    HMODULE module() const { return module_; }
    // Frees this reference and loads the library again: a fresh load when nothing else holds it.
    void reload() {
        if (module_ != nullptr) FreeLibrary(module_);
        module_ = LoadLibraryA("Korvan.dll");
    }
    // Leaves the module to whoever freed it already.
    void forget() { module_ = nullptr; }
    Export get(const char* name) const { return reinterpret_cast<Export>(GetProcAddress(module_, name)); }

    // Calls an export by name with pointer or integer arguments.
    template <class A, class B, class C, class D>
    int32_t call(const char* name, A a, B b, C c, D d) const {
        return get(name)(toArgument(a), toArgument(b), toArgument(c), toArgument(d));
    }

    template <class T>
    static int32_t toArgument(T value) {
        if constexpr (std::is_same_v<T, std::nullptr_t>)
            return 0;
        else if constexpr (std::is_pointer_v<T>)
            return static_cast<int32_t>(reinterpret_cast<uintptr_t>(value));
        else
            return static_cast<int32_t>(value);
    }

private:
    HMODULE module_;
};

}  // namespace korvan::test
