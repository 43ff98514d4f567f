// korvan-bench: times every pixel export against memcpy of the destination's bytes, and
// each instruction set's kernels against the MMX ones. Writes a table and a CSV file.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cpu/processor.h"
#include "frame/startup.h"
#include "korvan.h"
#include "ops/operations.h"
#include "slots/slot_table.h"
#include "traversal/region.h"

namespace {

using korvan::InstructionSet;
using korvan::KorvanState;

// A screen as a host lays it out, with random pixels.
struct BenchScreen {
    BenchScreen(int32_t width, int32_t height, int32_t id, std::mt19937& random)
        : pixels(static_cast<std::size_t>(3 * width * height)) {
        for (unsigned char& b : pixels) b = static_cast<unsigned char>(random());
        std::memset(&record, 0, sizeof record);
        record.width = width;
        record.height = height;
        record.pixels = pixels.data();
        record.pixelBytes = static_cast<int32_t>(pixels.size());
        record.screenId = id;
    }
    const korvan::HostScreen* screen() const { return reinterpret_cast<const korvan::HostScreen*>(&record); }
    std::vector<unsigned char> pixels;
    HostScreen record;
};

struct Case {
    const char* name;
    int32_t width, height;  // of every screen
    int32_t regionWidth, regionHeight;  // 0: whole screens
};

const Case cases[] = {
    {"320x240", 320, 240, 0, 0},
    {"640x480", 640, 480, 0, 0},
    {"1920x1080", 1920, 1080, 0, 0},
    {"region 256x256 of 640x480", 640, 480, 256, 256},
    {"region 8x8 of 640x480", 640, 480, 8, 8},
};

const char* const operations[] = {"inc", "dec", "neg", "add", "sub", "mix", "abc", "msk"};

double now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The median time of one call, in seconds, over batches long enough to time.
double medianSeconds(const std::function<void()>& call) {
    int perBatch = 1;
    for (;;) {
        const double start = now();
        for (int i = 0; i < perBatch; ++i) call();
        if (now() - start > 0.002 || perBatch >= (1 << 24)) break;
        perBatch *= 2;
    }
    std::vector<double> batches;
    for (int b = 0; b < 15; ++b) {
        const double start = now();
        for (int i = 0; i < perBatch; ++i) call();
        batches.push_back((now() - start) / perBatch);
    }
    std::sort(batches.begin(), batches.end());
    return batches[batches.size() / 2];
}

// Calls operation `op` with the library's calling pattern, on whichever entry is given.
using Entry = std::function<int32_t(int op, const void* destination)>;

int32_t callCore(KorvanState& state, int op, const void* destinationRecord) {
    const auto* d = static_cast<const korvan::HostScreen*>(destinationRecord);
    switch (op) {
        case 0: return korvan::brighten(state, d, 10, 20, 30);
        case 1: return korvan::darken(state, d, 10, 20, 30);
        case 2: return korvan::invert(state, d);
        case 3: return korvan::addScreen(state, d, 1);
        case 4: return korvan::subtractScreen(state, d, 1);
        case 5: return korvan::mixScreen(state, d, 1, 100);
        case 6: return korvan::blendScreens(state, d, 1, 2, 100);
        default: return korvan::maskScreen(state, d, 1, 2);
    }
}

const char* setName(InstructionSet set) {
    switch (set) {
        case InstructionSet::reference: return "reference";
        case InstructionSet::mmx: return "mmx";
        case InstructionSet::sse2: return "sse2";
        case InstructionSet::avx2: return "avx2";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    const char* csvPath = argc > 1 ? argv[1] : "bench.csv";
    HMODULE dll = LoadLibraryA("Korvan.dll");
    if (dll == nullptr) {
        std::fprintf(stderr, "korvan-bench: cannot load Korvan.dll\n");
        return 1;
    }
    using Export = int32_t(__stdcall*)(int32_t, int32_t, int32_t, int32_t);
    const char* const exportNames[] = {"_mmx_set@16", "_mmx_mod@16", "_mmx_inc@16", "_mmx_dec@16", "_mmx_neg@16",
                                       "_mmx_add@16", "_mmx_sub@16", "_mmx_mix@16", "_mmx_abc@16", "_mmx_msk@16"};
    Export exports[10];
#pragma GCC diagnostic ignored "-Wcast-function-type"
    for (int i = 0; i < 10; ++i) exports[i] = reinterpret_cast<Export>(GetProcAddress(dll, exportNames[i]));
    const auto arg = [](const void* p) { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(p)); };

    KorvanState probe{};
    korvan::startUp(probe, korvan::realProcessor());
    std::vector<InstructionSet> sets{InstructionSet::mmx};
    if (probe.instructionSet == InstructionSet::sse2 || probe.instructionSet == InstructionSet::avx2)
        sets.push_back(InstructionSet::sse2);
    if (probe.instructionSet == InstructionSet::avx2) sets.push_back(InstructionSet::avx2);

    std::FILE* csv = std::fopen(csvPath, "w");
    if (csv == nullptr) {
        std::fprintf(stderr, "korvan-bench: cannot write %s\n", csvPath);
        return 1;
    }
    std::fprintf(csv, "operation,case,bytes,memcpy_us,kernels,us,gb_per_s,ratio_to_memcpy,ratio_to_mmx\n");
    std::printf("The DLL's exports (its kernels: %s), the median of 15 timings of each.\n\n", setName(probe.instructionSet));
    std::printf("%-4s %-26s %10s %9s %8s %8s %8s\n", "op", "case", "bytes", "us", "GB/s", "xmemcpy", "xMMX");

    std::mt19937 random(1);
    for (const Case& c : cases) {
        BenchScreen destination(c.width, c.height, 0, random), first(c.width, c.height, 1, random),
            second(c.width, c.height, 2, random);
        if (c.regionWidth != 0) {
            // Each screen's rectangle somewhere else.
            destination.record.posX = 64, destination.record.posY = 32;
            first.record.posX = 320, first.record.posY = 200;
            second.record.posX = 8, second.record.posY = 120;
        }
        const std::size_t bytes = c.regionWidth != 0 ? static_cast<std::size_t>(3 * c.regionWidth * c.regionHeight)
                                                      : destination.pixels.size();
        std::vector<unsigned char> from(bytes), to(bytes);
        const double memcpySeconds = medianSeconds([&] {
            std::memcpy(to.data(), from.data(), bytes);
            asm volatile("" ::: "memory");
        });

        exports[0](arg(&first.record), 0, 0, 0);
        exports[0](arg(&second.record), 0, 0, 0);
        exports[1](c.regionWidth != 0 ? 1 : 0, c.regionWidth, c.regionHeight, 0);
        for (int op = 0; op < 8; ++op) {
            std::vector<double> seconds;
            for (InstructionSet set : sets) {
                KorvanState state{};
                korvan::startUp(state, korvan::realProcessor());
                korvan::forceInstructionSet(state, set);
                korvan::registerScreen(state, first.screen());
                korvan::registerScreen(state, second.screen());
                korvan::setRegionMode(state, c.regionWidth != 0 ? 1 : 0, c.regionWidth, c.regionHeight);
                seconds.push_back(medianSeconds([&] { callCore(state, op, destination.screen()); }));
            }
            const int32_t d = arg(&destination.record);
            const int32_t args[8][3] = {{10, 20, 30}, {10, 20, 30}, {0, 0, 0}, {1, 0, 0},
                                        {1, 0, 0},    {1, 100, 0},  {1, 2, 100}, {1, 2, 0}};
            const double exportSeconds =
                medianSeconds([&] { exports[2 + op](d, args[op][0], args[op][1], args[op][2]); });
            for (std::size_t s = 0; s < sets.size(); ++s)
                std::fprintf(csv, "%s,%s,%zu,%.3f,%s,%.3f,%.2f,%.2f,%.2f\n", operations[op], c.name, bytes,
                             memcpySeconds * 1e6, setName(sets[s]), seconds[s] * 1e6, bytes / seconds[s] / 1e9,
                             seconds[s] / memcpySeconds, seconds[s] / seconds[0]);
            std::fprintf(csv, "%s,%s,%zu,%.3f,export,%.3f,%.2f,%.2f,%.2f\n", operations[op], c.name, bytes,
                         memcpySeconds * 1e6, exportSeconds * 1e6, bytes / exportSeconds / 1e9,
                         exportSeconds / memcpySeconds, exportSeconds / seconds[0]);
            std::printf("%-4s %-26s %10zu %9.2f %8.2f %8.2f %8.2f\n", operations[op], c.name, bytes,
                        exportSeconds * 1e6, bytes / exportSeconds / 1e9, exportSeconds / memcpySeconds,
                        exportSeconds / seconds[0]);
        }
        std::printf("%-4s %-26s %10zu %9.2f %8.2f\n", "memcpy", c.name, bytes, memcpySeconds * 1e6,
                    bytes / memcpySeconds / 1e9);
    }
    std::fclose(csv);
    std::printf("\nxmemcpy: the export's time over memcpy's for the destination's bytes; xMMX: over the MMX "
                "kernels'.\nEvery figure, for every instruction set: %s\n", csvPath);
    return 0;
}
