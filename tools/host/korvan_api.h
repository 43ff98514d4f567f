// The library as the stand-in host reaches it: the twelve exports, by their order.
#pragma once

#include <cstdint>

#include "korvan.h"

namespace korvan::host {

// The exports in the order of their ordinals, as the public header lists them.
enum class Export {
#define KORVAN_EXPORT_ENUMERATOR(word) word,
    KORVAN_EXPORTS(KORVAN_EXPORT_ENUMERATOR)
#undef KORVAN_EXPORT_ENUMERATOR
};
constexpr int exportCount = 0
#define KORVAN_EXPORT_COUNT(word) +1
    KORVAN_EXPORTS(KORVAN_EXPORT_COUNT)
#undef KORVAN_EXPORT_COUNT
    ;

// The exports' exact names, in the order of Export.
constexpr const char* exportNames[exportCount] = {
#define KORVAN_EXPORT_NAME(word) "_mmx_" #word "@16",
    KORVAN_EXPORTS(KORVAN_EXPORT_NAME)
#undef KORVAN_EXPORT_NAME
};

class KorvanApi {
public:
    virtual ~KorvanApi() = default;
    virtual int32_t call(Export which, int32_t a, int32_t b, int32_t c, int32_t d) = 0;
};

}  // namespace korvan::host
