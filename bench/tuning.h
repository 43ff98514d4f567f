// What korvan-tuning's kernel file and its driver share: each operation's AVX2 rows run in
// the two ways between which a row length decides.
#pragma once

#include "core/kernel.h"
#include "core/pass.h"

namespace korvan_tuning {

struct RowForms {
    const char* word;
    korvan::PassKernel wholeVectors;  // every row in whole vectors from its start, and its tail
    korvan::PassKernel alignedStores;  // every row's vectors aligned to its destination (or sources)
};

// In the order of the operation list.
extern const RowForms avx2RowForms[8];

}  // namespace korvan_tuning
