// korvan-counts: calls one pixel operation on the core, with one instruction set forced, a
// given number of times inside one function, so that an instruction counter can count the
// instructions of those calls alone (tools/bench-counts.sh runs it under callgrind).
//
// Usage: korvan-counts OPERATION SET CASE CALLS
//   OPERATION: inc dec neg add sub mix abc msk; SET: mmx sse2 avx2;
//   CASE: 8x8 or 32x32 (a region of 640x480 screens) or 320x240 (whole screens)
#define KORVAN_LAYOUT_ONLY
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "bench_calls.h"
#include "cpu/processor.h"
#include "slots/slot_table.h"
#include "traversal/region.h"

namespace {

using namespace korvan_bench;

// The calls that are counted; not inlined, so that the counter can be told its name.
[[gnu::noinline]] void countedCalls(KorvanState& state, int op, const korvan::HostScreen* destination, int calls) {
    for (int i = 0; i < calls; ++i) callCore(state, op, destination, 1);
    asm volatile("" ::: "memory");
}

int indexOf(const char* word, const char* const* words, int count) {
    for (int i = 0; i < count; ++i)
        if (std::strcmp(word, words[i]) == 0) return i;
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const char* const setNames[] = {"mmx", "sse2", "avx2"};
    const InstructionSet sets[] = {InstructionSet::mmx, InstructionSet::sse2, InstructionSet::avx2};
    const int op = argc == 5 ? indexOf(argv[1], operations, 8) : -1;
    const int set = argc == 5 ? indexOf(argv[2], setNames, 3) : -1;
    const std::string size = argc == 5 ? argv[3] : "";
    const int calls = argc == 5 ? std::atoi(argv[4]) : 0;
    const bool region = size == "8x8" || size == "32x32";
    if (op < 0 || set < 0 || (!region && size != "320x240") || calls < 1) {
        std::fprintf(stderr, "usage: korvan-counts inc|dec|neg|add|sub|mix|abc|msk mmx|sse2|avx2 8x8|32x32|320x240 CALLS\n");
        return 2;
    }

    // The destination's rectangle and each source's somewhere else, as in korvan-bench.
    std::mt19937 random(1);
    const int32_t width = region ? 640 : 320, height = region ? 480 : 240, side = size == "8x8" ? 8 : 32;
    const int32_t x[3] = {64, 320, 8}, y[3] = {32, 200, 120};
    std::unique_ptr<BenchScreen> screens[3];
    for (int i = 0; i < 3; ++i) {
        screens[i] = std::make_unique<BenchScreen>(width, height, i, 0, random);
        if (region) screens[i]->record.posX = x[i], screens[i]->record.posY = y[i];
    }

    KorvanState state{};
    korvan::startUp(state, korvan::realProcessor());
    korvan::forceInstructionSet(state, sets[set]);
    korvan::registerScreen(state, screens[1]->screen());
    korvan::registerScreen(state, screens[2]->screen());
    korvan::setRegionMode(state, region ? 1 : 0, side, side);
    if (callCore(state, op, screens[0]->screen(), 1) != 0) {  // also brings the code in once
        std::fprintf(stderr, "korvan-counts: the call was refused\n");
        return 1;
    }
    countedCalls(state, op, screens[0]->screen(), calls);
    return 0;
}
