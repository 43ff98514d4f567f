// The library as the stand-in host reaches it: the twelve exports, by their order.
#pragma once

#include <cstdint>

namespace korvan::host {

enum class Export { ver, cpu, set, mod, inc, dec, neg, add, sub, mix, abc, msk };
constexpr int exportCount = 12;

// The exports' exact names, in the order of Export.
extern const char* const exportNames[exportCount];

class KorvanApi {
public:
    virtual ~KorvanApi() = default;
    virtual int32_t call(Export which, int32_t a, int32_t b, int32_t c, int32_t d) = 0;
};

}  // namespace korvan::host
