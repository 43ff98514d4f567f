// The exported functions, bound to the one process-wide state.
#include "frame/exports.h"

#include "cpu/processor_query.h"
#include "frame/process_state.h"
#include "traversal/operation_calls.h"
#include "slots/slot_table.h"
#include "traversal/region.h"

using korvan::HostScreen;

extern "C" {

// The arguments go unread but must stay declared: under standard call the callee pops all four, so
// dropping one would unbalance the host's stack.
int32_t __stdcall exportVer(int32_t, int32_t, int32_t, int32_t) { return korvan::versionResult; }

// The middle two arguments are ignored; info and vendor must keep the first and fourth positions.
int32_t __stdcall exportCpu(int32_t* info, int32_t, int32_t, unsigned char* vendor) {
    return korvan::queryProcessor(korvan::processState, info, vendor);
}

int32_t __stdcall exportSet(const HostScreen* screen, int32_t, int32_t, int32_t) {
    return korvan::registerScreen(korvan::processState, screen);
}

int32_t __stdcall exportMod(int32_t enable, int32_t width, int32_t height, int32_t) {
    return korvan::setRegionMode(korvan::processState, enable, width, height);
}

// Each pixel operation's export runs its operation's frame, inline, on the process-wide state.
#define KORVAN_DEFINE_EXPORT(word, Kernel, ordinal, sources, unit, preparation, function)                   \
    int32_t __stdcall export##Kernel(const HostScreen* destination, int32_t a, int32_t b, int32_t c) { \
        return korvan::operation_calls::function(korvan::processState, destination, a, b, c);          \
    }
// Expands to one function per row of the operation list, so a new row gets its definition here and
// its declaration in the header without further edits.
KORVAN_OPERATIONS(KORVAN_DEFINE_EXPORT)
#undef KORVAN_DEFINE_EXPORT

}  // extern "C"
