// What the benchmarks share: a screen laid out as a host lays it out, and the eight pixel
// operations, by their export's word, called on the core with the benchmarks' arguments.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "frame/startup.h"
#include "korvan.h"
#include "core/operation_list.h"
#include "traversal/operations.h"

namespace korvan_bench {

using korvan::InstructionSet;
using korvan::KorvanState;

// A screen as a host lays it out, with random pixels starting `misalignment` bytes past a
// 64-byte boundary, the widest vector's, so that where the heap puts a buffer moves no
// timing: a 64-byte load that crosses a cache line costs more than one that does not.
struct BenchScreen {
    // The room after the pixels by which placeAt can move them.
    static constexpr uint32_t moveRoom = 4096;

    BenchScreen(int32_t width, int32_t height, int32_t id, uint32_t misalignment, std::mt19937& random)
        : storage(static_cast<std::size_t>(3 * width * height) + 128 + moveRoom) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(storage.data());
        home = pixels = storage.data() + (64 - base % 64) % 64 + misalignment;
        const std::size_t bytes = static_cast<std::size_t>(3 * width * height);
        for (std::size_t i = 0; i < bytes; ++i) pixels[i] = static_cast<unsigned char>(random());
        std::memset(&record, 0, sizeof record);
        record.width = width;
        record.height = height;
        record.pixels = pixels;
        record.pixelBytes = static_cast<int32_t>(bytes);
        record.screenId = id;
    }
    const korvan::HostScreen* screen() const { return reinterpret_cast<const korvan::HostScreen*>(&record); }
    // Moves the pixels to `shift` bytes past where the constructor put them (a multiple of
    // 64 below moveRoom, so that their alignment stays), with what they hold.
    void placeAt(uint32_t shift) {
        unsigned char* to = home + shift;
        std::memmove(to, pixels, static_cast<std::size_t>(record.pixelBytes));
        pixels = to;
        record.pixels = pixels;
    }
    std::vector<unsigned char> storage;
    unsigned char* home;
    unsigned char* pixels;
    HostScreen record;
};

// The operations in the order of the library's kernel table, by their export's word.
inline const char* const operations[] = {
#define KORVAN_BENCH_WORD(word, ...) #word,
    KORVAN_OPERATIONS(KORVAN_BENCH_WORD)
#undef KORVAN_BENCH_WORD
};
constexpr int operationCount = sizeof operations / sizeof operations[0];

// How many of each operation's arguments after the destination are slots, from the first.
inline const int operationSources[] = {
#define KORVAN_BENCH_SOURCES(word, Kernel, ordinal, sources, ...) sources,
    KORVAN_OPERATIONS(KORVAN_BENCH_SOURCES)
#undef KORVAN_BENCH_SOURCES
};

// Each export's arguments after the destination; a slot argument of 1 or 2 stands for a
// set's first or second source.
inline const int32_t operationArguments[operationCount][3] = {{10, 20, 30}, {10, 20, 30}, {0, 0, 0}, {1, 0, 0},
                                                              {1, 0, 0},    {1, 100, 0},  {1, 2, 100}, {1, 2, 0}};

// Calls operation `op` on the core, its sources in slots `first` and `first` + 1.
inline int32_t callCore(KorvanState& state, int op, const korvan::HostScreen* d, int32_t first) {
    using Operation = korvan::OpResult (*)(KorvanState&, const korvan::HostScreen*, int32_t, int32_t, int32_t);
    static const Operation functions[] = {
#define KORVAN_BENCH_FUNCTION(word, Kernel, ordinal, sources, unit, preparation, function) &korvan::function,
        KORVAN_OPERATIONS(KORVAN_BENCH_FUNCTION)
#undef KORVAN_BENCH_FUNCTION
    };
    int32_t a[3];
    for (int i = 0; i < 3; ++i)
        a[i] = i < operationSources[op] ? first + i : operationArguments[op][i];
    return functions[op](state, d, a[0], a[1], a[2]);
}

}  // namespace korvan_bench
