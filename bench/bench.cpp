// korvan-bench: times every pixel export through the loaded DLL against memcpy of the
// destination's bytes and against the export's bound in memory streams, each instruction
// set's kernels against the MMX ones, the fixed cost of a call on small regions, and
// abc's streaming stores either side of their threshold. Writes a table and a CSV file.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cpu/processor.h"
#include "frame/startup.h"
#include "korvan.h"
#include "traversal/operations.h"
#include "slots/slot_table.h"
#include "traversal/region.h"

namespace {

using korvan::InstructionSet;
using korvan::KorvanState;

// A screen as a host lays it out, with random pixels starting `misalignment` bytes past a
// 32-byte boundary.
struct BenchScreen {
    BenchScreen(int32_t width, int32_t height, int32_t id, uint32_t misalignment, std::mt19937& random)
        : storage(static_cast<std::size_t>(3 * width * height) + 64) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(storage.data());
        pixels = storage.data() + (32 - base % 32) % 32 + misalignment;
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
    std::vector<unsigned char> storage;
    unsigned char* pixels;
    HostScreen record;
};

struct Case {
    const char* name;
    int32_t width, height;              // of every screen
    int32_t regionWidth, regionHeight;  // 0: whole screens
    int sets;                           // sets of screens used in rotation, so that none stays cached
};

const Case cases[] = {
    {"320x240", 320, 240, 0, 0, 1},
    {"640x480", 640, 480, 0, 0, 1},
    {"1920x1080", 1920, 1080, 0, 0, 1},
    {"1920x1080 cold", 1920, 1080, 0, 0, 4},
    {"region 256x256", 640, 480, 256, 256, 1},
    {"region 32x32", 640, 480, 32, 32, 1},
    {"region 8x8", 640, 480, 8, 8, 1},
};

// The bytes of the destination that one call of the case changes.
std::size_t destinationBytes(const Case& c) {
    return c.regionWidth != 0 ? static_cast<std::size_t>(3 * c.regionWidth * c.regionHeight)
                              : static_cast<std::size_t>(3 * c.width * c.height);
}

const char* const operations[] = {"inc", "dec", "neg", "add", "sub", "mix", "abc", "msk"};

// Each export's bound as a multiple of memcpy's time: the memory streams it moves (reads,
// the read of each written line, writes) over memcpy's three.
const double streamBound[] = {2.0 / 3, 2.0 / 3, 2.0 / 3, 1.0, 1.0, 1.0, 4.0 / 3, 4.0 / 3};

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

// The median time of one call, in seconds, over batches long enough to time. `call` gets
// the call's number, so that it can rotate through sets of screens.
double medianSeconds(const std::function<void(int)>& call) {
    int perBatch = 1, n = 0;
    for (;;) {
        const double start = now();
        for (int i = 0; i < perBatch; ++i) call(n++);
        if (now() - start > 0.002 || perBatch >= (1 << 24)) break;
        perBatch *= 2;
    }
    std::vector<double> batches;
    for (int b = 0; b < 15; ++b) {
        const double start = now();
        for (int i = 0; i < perBatch; ++i) call(n++);
        batches.push_back((now() - start) / perBatch);
    }
    std::sort(batches.begin(), batches.end());
    return batches[batches.size() / 2];
}

// Rounds over every figure; each figure is the median of its rounds.
constexpr int rounds = 3;

double medianOfRounds(const double (&seconds)[rounds]) {
    double sorted[rounds];
    std::copy(seconds, seconds + rounds, sorted);
    std::sort(sorted, sorted + rounds);
    return sorted[rounds / 2];
}

const int32_t operationArguments[8][3] = {{10, 20, 30}, {10, 20, 30}, {0, 0, 0}, {1, 0, 0},
                                          {1, 0, 0},    {1, 100, 0},  {1, 2, 100}, {1, 2, 0}};

// Calls operation `op` on the core, its sources in slots `first` and `first` + 1.
int32_t callCore(KorvanState& state, int op, const korvan::HostScreen* d, int32_t first) {
    switch (op) {
        case 0: return korvan::brighten(state, d, 10, 20, 30);
        case 1: return korvan::darken(state, d, 10, 20, 30);
        case 2: return korvan::invert(state, d);
        case 3: return korvan::addScreen(state, d, first);
        case 4: return korvan::subtractScreen(state, d, first);
        case 5: return korvan::mixScreen(state, d, first, 100);
        case 6: return korvan::blendScreens(state, d, first, first + 1, 100);
        default: return korvan::maskScreen(state, d, first, first + 1);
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

using Export = int32_t(__stdcall*)(int32_t, int32_t, int32_t, int32_t);

int32_t arg(const void* p) { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(p)); }

// The screens of one case: `sets` sets of a destination and two sources, the sources of
// set s in slots 2s + 1 and 2s + 2.
struct Screens {
    Screens(const Case& c, uint32_t misalignment, std::mt19937& random) {
        for (int s = 0; s < c.sets; ++s)
            for (int i = 0; i < 3; ++i) {
                const uint32_t offset = i == 0 ? misalignment : 0;
                screens.push_back(std::make_unique<BenchScreen>(c.width, c.height, 2 * s + i, offset, random));
                BenchScreen& screen = *screens.back();
                if (c.regionWidth != 0) {
                    // Each screen's rectangle somewhere else.
                    const int32_t x[3] = {64, 320, 8}, y[3] = {32, 200, 120};
                    screen.record.posX = x[i], screen.record.posY = y[i];
                }
            }
    }
    BenchScreen& destination(int set) { return *screens[3 * set]; }
    BenchScreen& source(int set, int i) { return *screens[3 * set + 1 + i]; }
    std::vector<std::unique_ptr<BenchScreen>> screens;
};

// memcpy of `bytes` bytes between buffers of as many sets, rotated, the destination at
// `misalignment` past a 32-byte boundary.
double memcpySeconds(std::size_t bytes, int sets, uint32_t misalignment) {
    std::vector<std::vector<unsigned char>> from, to;
    for (int s = 0; s < sets; ++s) {
        from.emplace_back(bytes + 64, 1);
        to.emplace_back(bytes + 64, 2);
    }
    const auto at = [](std::vector<unsigned char>& v, uint32_t offset) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(v.data());
        return v.data() + (32 - base % 32) % 32 + offset;
    };
    return medianSeconds([&](int n) {
        std::memcpy(at(to[n % sets], misalignment), at(from[n % sets], 0), bytes);
        asm volatile("" ::: "memory");
    });
}

}  // namespace

int main(int argc, char** argv) {
    const char* csvPath = argc > 1 ? argv[1] : "bench.csv";
    HMODULE dll = LoadLibraryA("Korvan.dll");
    if (dll == nullptr) {
        std::fprintf(stderr, "korvan-bench: cannot load Korvan.dll\n");
        return 1;
    }
    // Every export, in the order in which the public header lists them.
    const char* const exportNames[] = {
#define KORVAN_BENCH_EXPORT_NAME(word) "_mmx_" #word "@16",
        KORVAN_EXPORTS(KORVAN_BENCH_EXPORT_NAME)
#undef KORVAN_BENCH_EXPORT_NAME
    };
    enum ExportAt {
#define KORVAN_BENCH_EXPORT_AT(word) at_##word,
        KORVAN_EXPORTS(KORVAN_BENCH_EXPORT_AT)
#undef KORVAN_BENCH_EXPORT_AT
        exportCount
    };
    Export exports[exportCount];
#pragma GCC diagnostic ignored "-Wcast-function-type"
    for (int i = 0; i < exportCount; ++i) exports[i] = reinterpret_cast<Export>(GetProcAddress(dll, exportNames[i]));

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
    std::fprintf(csv, "operation,case,alignment,bytes,memcpy_us,kernels,us,gb_per_s,ratio_to_memcpy,bound,"
                      "ratio_to_bound,ratio_to_mmx\n");
    std::printf("The DLL's exports (its kernels: %s), each the median of %d rounds over the whole table of the median\n"
                "of 15 timings, the destination at 0 and 8 bytes past a 32-byte boundary; the table shows the worse of\n"
                "the two.\n\n",
                setName(probe.instructionSet), rounds);
    // The worst ratio to the bound and to memcpy, and the worst time, per goal's group of cases.
    struct Worst {
        double ratio = 0;
        std::string where;
        void update(double r, const std::string& at) {
            if (r > ratio) ratio = r, where = at;
        }
    };
    Worst smallBound, smallBlend, hdWarm, hdCold, fixed8, fixed32;

    // Every case's screens at both alignments, kept for the whole run, so that each figure
    // can be timed once a round: a burst of other work on the machine then falls on one of
    // a figure's rounds, which the median over the rounds leaves out.
    std::mt19937 random(1);
    const uint32_t alignments[2] = {0, 8};
    struct Timings {
        double memcpy[rounds];
        double kernels[8][4][rounds];  // each instruction set's, then the export's
    };
    std::vector<std::unique_ptr<Screens>> allScreens;
    std::vector<Timings> timings;
    for (const Case& c : cases)
        for (uint32_t alignment : alignments) {
            allScreens.push_back(std::make_unique<Screens>(c, alignment, random));
            timings.emplace_back();
        }
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d of %d\n", round + 1, rounds);
        std::fflush(stdout);
        std::size_t index = 0;
        for (const Case& c : cases)
            for (uint32_t alignment : alignments) {
                Screens& screens = *allScreens[index];
                Timings& t = timings[index++];
                t.memcpy[round] = memcpySeconds(destinationBytes(c), c.sets, alignment);
                for (int s = 0; s < c.sets; ++s)
                    for (int i = 0; i < 2; ++i) exports[at_set](arg(&screens.source(s, i).record), 0, 0, 0);
                exports[at_mod](c.regionWidth != 0 ? 1 : 0, c.regionWidth, c.regionHeight, 0);
                for (int op = 0; op < 8; ++op) {
                    for (std::size_t k = 0; k < sets.size(); ++k) {
                        KorvanState state{};
                        korvan::startUp(state, korvan::realProcessor());
                        korvan::forceInstructionSet(state, sets[k]);
                        for (int s = 0; s < c.sets; ++s)
                            for (int i = 0; i < 2; ++i) korvan::registerScreen(state, screens.source(s, i).screen());
                        korvan::setRegionMode(state, c.regionWidth != 0 ? 1 : 0, c.regionWidth, c.regionHeight);
                        t.kernels[op][k][round] = medianSeconds([&](int n) {
                            const int s = n % c.sets;
                            callCore(state, op, screens.destination(s).screen(), 2 * s + 1);
                        });
                    }
                    t.kernels[op][sets.size()][round] = medianSeconds([&](int n) {
                        const int s = n % c.sets;
                        const int32_t* a = operationArguments[op];
                        const int32_t first = 2 * s + 1;
                        exports[at_inc + op](arg(&screens.destination(s).record), op >= 3 ? first : a[0],
                                        op == 6 ? first + 1 : op == 7 ? first + 1 : a[1], a[2]);
                    });
                }
            }
    }

    std::printf("\n%-6s %-16s %9s %10s %8s %8s %6s %7s %6s\n", "op", "case", "bytes", "us", "GB/s", "xmemcpy", "bound",
                "xbound", "xMMX");
    std::size_t index = 0;
    for (const Case& c : cases) {
        const std::size_t bytes = destinationBytes(c);
        double memcpyWorst = 0;
        std::vector<double> exportWorst(8, 0), mmxAt(8, 0);
        for (uint32_t alignment : alignments) {
            const Timings& t = timings[index++];
            const double memcpyTime = medianOfRounds(t.memcpy);
            memcpyWorst = std::max(memcpyWorst, memcpyTime);
            for (int op = 0; op < 8; ++op) {
                const double mmxTime = medianOfRounds(t.kernels[op][0]);
                const auto row = [&](const char* kernels, double time) {
                    std::fprintf(csv, "%s,%s,%u,%zu,%.3f,%s,%.3f,%.2f,%.3f,%.2f,%.3f,%.3f\n", operations[op], c.name,
                                 alignment, bytes, memcpyTime * 1e6, kernels, time * 1e6, bytes / time / 1e9,
                                 time / memcpyTime, streamBound[op], time / memcpyTime / streamBound[op], time / mmxTime);
                };
                for (std::size_t k = 0; k < sets.size(); ++k) row(setName(sets[k]), medianOfRounds(t.kernels[op][k]));
                const double exportSeconds = medianOfRounds(t.kernels[op][sets.size()]);
                row("export", exportSeconds);
                if (exportSeconds > exportWorst[op]) exportWorst[op] = exportSeconds, mmxAt[op] = mmxTime;
            }
        }
        for (int op = 0; op < 8; ++op) {
            const double t = exportWorst[op], ratio = t / memcpyWorst, overBound = ratio / streamBound[op];
            std::printf("%-6s %-16s %9zu %10.3f %8.2f %8.2f %6.2f %7.2f %6.2f\n", operations[op], c.name, bytes, t * 1e6,
                        bytes / t / 1e9, ratio, streamBound[op], overBound, t / mmxAt[op]);
            const std::string at = std::string(operations[op]) + " " + c.name;
            const bool small = c.regionWidth == 0 && c.width <= 640;
            const bool blend = op == 5 || op == 6;
            if (small && !blend) smallBound.update(overBound, at);
            if (small && blend) smallBlend.update(ratio, at);
            if (c.width == 1920 && c.sets == 1) hdWarm.update(overBound, at);
            if (c.width == 1920 && c.sets > 1) hdCold.update(overBound, at);
            if (c.regionWidth == 8) fixed8.update(t * 1e9, at);
            if (c.regionWidth == 32) fixed32.update(t * 1e9, at);
        }
        std::printf("%-6s %-16s %9zu %10.3f %8.2f\n", "memcpy", c.name, bytes, memcpyWorst * 1e6,
                    bytes / memcpyWorst / 1e9);
    }

    // abc's streaming stores either side of the threshold, through the core with the fastest set.
    std::printf("\nabc through the core, %s kernels, with the destination's stores streamed past the cache and not\n"
                "(the library streams from %u bytes):\n\n%-12s %3s %10s %12s %12s %8s\n",
                setName(probe.instructionSet), probe.streamingStoresFrom, "screens", "at", "bytes", "cached us",
                "streamed us", "ratio");
    const int32_t streamSizes[][2] = {{320, 240}, {640, 480}, {1024, 768}, {1280, 960}, {1920, 1080}, {2560, 1440}};
    for (const auto& size : streamSizes)
    for (const uint32_t alignment : {0u, 8u}) {
        const Case c{"", size[0], size[1], 0, 0, 1};
        Screens screens(c, alignment, random);
        double t[2];
        for (int streaming = 0; streaming < 2; ++streaming) {
            KorvanState state{};
            korvan::startUp(state, korvan::realProcessor());
            state.streamingStoresFrom = streaming != 0 ? 0u : 0xFFFFFFFFu;
            korvan::registerScreen(state, screens.source(0, 0).screen());
            korvan::registerScreen(state, screens.source(0, 1).screen());
            t[streaming] = medianSeconds([&](int) { callCore(state, 6, screens.destination(0).screen(), 1); });
        }
        const std::size_t bytes = static_cast<std::size_t>(3 * size[0] * size[1]);
        std::printf("%5dx%-6d %3u %10zu %12.2f %12.2f %8.2f\n", size[0], size[1], alignment, bytes, t[0] * 1e6,
                    t[1] * 1e6, t[1] / t[0]);
        std::fprintf(csv, "abc streaming,%dx%d,%u,%zu,,cached,%.3f,,,,,\n", size[0], size[1], alignment, bytes,
                     t[0] * 1e6);
        std::fprintf(csv, "abc streaming,%dx%d,%u,%zu,,streamed,%.3f,,,,,\n", size[0], size[1], alignment, bytes,
                     t[1] * 1e6);
    }
    std::fclose(csv);

    std::printf("\nThe goals, each the worst export in its cases, at the worse alignment:\n\n");
    const auto goal = [](const char* what, const Worst& w, double limit, const char* unit) {
        std::printf("%-58s %8.2f%s  goal <= %g%s  %-7s (%s)\n", what, w.ratio, unit, limit, unit,
                    w.ratio <= limit ? "met" : "not met", w.where.c_str());
    };
    goal("inc dec neg add sub msk, 320x240 and 640x480: x bound", smallBound, 0.90, "");
    goal("mix abc, 320x240 and 640x480: x memcpy", smallBlend, 1.45, "");
    goal("every export, 1920x1080 warm: x bound", hdWarm, 1.15, "");
    goal("every export, 1920x1080 cold: x bound", hdCold, 1.08, "");
    goal("fixed cost per call, 8x8 region", fixed8, 60, " ns");
    goal("32x32 region", fixed32, 160, " ns");
    std::printf("\nxmemcpy: the export's time over memcpy's for the destination's bytes; bound: the export's memory\n"
                "streams over memcpy's; xbound: xmemcpy over the bound; xMMX: over the MMX kernels'. 1920x1080 cold\n"
                "rotates four sets of screens (and memcpy four pairs of buffers), so that none is in the cache.\n"
                "Every figure, for every instruction set and both alignments: %s\n",
                csvPath);
    return 0;
}
