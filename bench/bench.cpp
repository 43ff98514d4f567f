// korvan-bench: times every pixel export through the loaded DLL against memcpy of the
// destination's rows at their stride and against the export's bound in memory streams,
// each instruction set's kernels against the MMX ones, the fixed cost of a call on small
// regions, and abc's streaming stores either side of their threshold. Writes a table and a
// CSV file. With --vs OTHER.dll it times the same exports of two DLLs in turn instead, and
// gives the ratio of each pair of timings.
//
// Usage: korvan-bench [CSV]
//        korvan-bench --vs OTHER.dll [--rounds N] [--cases TEXT] [CSV]
//        korvan-bench --stack-sweep ROUNDS [CSV]
// --stack-sweep times only the 8x8 calls at every depth of the caller's stack, in ROUNDS rounds.
// --cases keeps the A/B mode to the cases whose name holds TEXT, such as "region".
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_calls.h"
#include "korvan_dll.h"
#include "stack_layout.h"
#include "cpu/processor.h"
#include "frame/startup.h"
#include "korvan.h"
#include "slots/slot_table.h"
#include "traversal/region.h"

namespace {

using namespace korvan_bench;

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

// The median time of one call, in seconds, over `batchCount` batches of at least
// `batchSeconds` each. `call` gets the call's number, so that it can rotate through sets of
// screens.
double medianSeconds(const std::function<void(int)>& call, int batchCount = 15, double batchSeconds = 0.002) {
    int perBatch = 1, n = 0;
    for (;;) {
        const double start = now();
        for (int i = 0; i < perBatch; ++i) call(n++);
        if (now() - start > batchSeconds || perBatch >= (1 << 24)) break;
        perBatch *= 2;
    }
    std::vector<double> batches;
    for (int b = 0; b < batchCount; ++b) {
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

// The screens of one case: `sets` sets of a destination and two sources, the sources of
// set s in slots 2s + 1 and 2s + 2.
struct Screens {
    Screens(const Case& c, uint32_t misalignment, std::mt19937& random) : kind(c) {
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

    // Registers every source with `dll` and sets its region mode for the case.
    void prepare(const KorvanDll& dll) {
        for (int s = 0; s < kind.sets; ++s)
            for (int i = 0; i < 2; ++i) dll.set(arg(&source(s, i).record), 0, 0, 0);
        dll.mod(kind.regionWidth != 0 ? 1 : 0, kind.regionWidth, kind.regionHeight, 0);
    }

    // Calls export `op` of `dll` on set `s`.
    void callExport(const KorvanDll& dll, int op, int s) {
        const int32_t* a = operationArguments[op];
        const int32_t first = 2 * s + 1;
        dll.pixelExports[op](arg(&destination(s).record), op >= 3 ? first : a[0], op == 6 || op == 7 ? first + 1 : a[1],
                           a[2]);
    }

    Case kind;
    std::vector<std::unique_ptr<BenchScreen>> screens;
};

// The address of the first byte of row `row` of a screen's rectangle: rows run down the
// screen and back through the buffer, from the anchor at the screen's position.
unsigned char* rectangleRow(BenchScreen& screen, int32_t row) {
    const HostScreen& r = screen.record;
    return screen.pixels + r.pixelBytes - 3 * (r.width * (r.posY + row) + r.width - r.posX);
}

// memcpy of the destination's bytes that a call changes, from the first source's: the
// rectangle's rows at the screens' stride in a region, the whole buffer otherwise; over
// the case's sets of screens in rotation.
double memcpySeconds(const Case& c, Screens& screens) {
    const bool region = c.regionWidth != 0;
    const int32_t rows = region ? c.regionHeight : 1;
    const std::size_t rowBytes = region ? static_cast<std::size_t>(3 * c.regionWidth) : destinationBytes(c);
    return medianSeconds([&](int n) {
        BenchScreen& to = screens.destination(n % c.sets);
        BenchScreen& from = screens.source(n % c.sets, 0);
        if (region)
            for (int32_t r = 0; r < rows; ++r) std::memcpy(rectangleRow(to, r), rectangleRow(from, r), rowBytes);
        else
            std::memcpy(to.pixels, from.pixels, rowBytes);
        asm volatile("" ::: "memory");
    });
}

// The processor as it names itself: the brand string of the extended leaves, and the
// family, model and stepping of leaf 1 with their extended fields.
struct ProcessorName {
    std::string brand;
    unsigned family = 0, model = 0, stepping = 0;
};

ProcessorName processorName() {
    ProcessorName name;
    const korvan::Processor& processor = korvan::realProcessor();
    if (processor.cpuid(0).eax >= 1) {
        const uint32_t eax = processor.cpuid(1).eax;
        const unsigned baseFamily = (eax >> 8) & 0xF, baseModel = (eax >> 4) & 0xF;
        name.family = baseFamily == 0xF ? baseFamily + ((eax >> 20) & 0xFF) : baseFamily;
        name.model = baseFamily == 0x6 || baseFamily == 0xF ? baseModel + (((eax >> 16) & 0xF) << 4) : baseModel;
        name.stepping = eax & 0xF;
    }
    char brand[49] = {};
    if (processor.cpuid(0x80000000).eax >= 0x80000004)
        for (unsigned leaf = 0; leaf < 3; ++leaf) {
            const korvan::CpuidRegisters r = processor.cpuid(0x80000002 + leaf);
            const uint32_t words[4] = {r.eax, r.ebx, r.ecx, r.edx};
            std::memcpy(brand + 16 * leaf, words, 16);
        }
    name.brand = brand;
    name.brand.erase(0, name.brand.find_first_not_of(' '));
    name.brand.erase(name.brand.find_last_not_of(' ') + 1);
    std::replace(name.brand.begin(), name.brand.end(), ',', ' ');  // a CSV field
    if (name.brand.empty()) name.brand = "unnamed processor";
    return name;
}

std::string describe(const ProcessorName& p) {
    return p.brand + " (family " + std::to_string(p.family) + ", model " + std::to_string(p.model) + ", stepping " +
           std::to_string(p.stepping) + ")";
}

const uint32_t alignments[2] = {0, 8};

// The A/B mode: every export of `a` and of `b` on every case and alignment, timed in
// pairs, one after the other, in `rounds` rounds over the whole table; the order within a
// pair, the depth of the stack and where the destinations lie change from round to round,
// so that neither DLL always runs first and no layout weighs more than a round. Each row gives
// the median and the range of the pairs' ratios a / b; a machine whose speed drifts by 2x
// over seconds moves both timings of a pair alike.
void compareDlls(const KorvanDll& a, const KorvanDll& b, const char* aName, const char* bName, int rounds,
                const std::string& caseFilter, std::FILE* csv) {
    std::mt19937 random(1);
    std::vector<const Case*> chosen;
    for (const Case& c : cases)
        if (std::string(c.name).find(caseFilter) != std::string::npos) chosen.push_back(&c);
    if (chosen.empty()) {
        std::printf("no case's name holds \"%s\"\n", caseFilter.c_str());
        return;
    }
    std::vector<std::unique_ptr<Screens>> allScreens;
    for (const Case* c : chosen)
        for (uint32_t alignment : alignments) allScreens.push_back(std::make_unique<Screens>(*c, alignment, random));
    // ratios[screens][op]: one a / b per round.
    std::vector<std::vector<std::vector<double>>> ratios(allScreens.size(), std::vector<std::vector<double>>(8));

    // Timings of two DLLs that compute different bytes compare different work: each export
    // of each case runs once in both, from the same destination, before anything is timed.
    std::vector<std::string> differing;
    for (std::size_t index = 0; index < allScreens.size(); index += 2) {
        Screens& screens = *allScreens[index];
        screens.prepare(a);
        screens.prepare(b);
        std::vector<unsigned char>& pixels = screens.destination(0).storage;
        const std::vector<unsigned char> before = pixels;
        for (int op = 0; op < 8; ++op) {
            screens.callExport(a, op, 0);
            const std::vector<unsigned char> fromA = pixels;
            std::copy(before.begin(), before.end(), pixels.begin());
            screens.callExport(b, op, 0);
            if (pixels != fromA) differing.push_back(std::string(operations[op]) + " " + screens.kind.name);
            std::copy(before.begin(), before.end(), pixels.begin());
        }
    }
    for (const std::string& row : differing) std::printf("A and B write different bytes: %s\n", row.c_str());
    std::fprintf(csv, "operation,case,alignment,round,a_us,b_us,a_over_b,stack_depth,destination_shift\n");
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d of %d\n", round + 1, rounds);
        std::fflush(stdout);
        const uint32_t depth = roundStackDepth(round), shift = roundDestinationShift(round);
        for (const std::unique_ptr<Screens>& screens : allScreens)
            for (int s = 0; s < screens->kind.sets; ++s) screens->destination(s).placeAt(shift);
        for (std::size_t index = 0; index < allScreens.size(); ++index) {
            Screens& screens = *allScreens[index];
            const Case& c = screens.kind;
            screens.prepare(a);
            screens.prepare(b);
            for (int op = 0; op < 8; ++op) {
                double seconds[2];
                for (int turn = 0; turn < 2; ++turn) {
                    const int which = (turn + round) % 2;
                    const KorvanDll& dll = which == 0 ? a : b;
                    atStackDepth(depth, [&] {
                        seconds[which] =
                            medianSeconds([&](int n) { screens.callExport(dll, op, n % c.sets); }, 5, 0.001);
                    });
                }
                ratios[index][op].push_back(seconds[0] / seconds[1]);
                std::fprintf(csv, "%s,%s,%u,%d,%.3f,%.3f,%.4f,%u,%u\n", operations[op], c.name, alignments[index % 2],
                             round + 1, seconds[0] * 1e6, seconds[1] * 1e6, seconds[0] / seconds[1], depth, shift);
            }
        }
    }

    std::printf("\nTime of A over time of B, pair by pair: above 1, A is slower.\n  A: %s\n  B: %s\n"
                "Each cell is the median of %d ratios and [their range], the destination at 0 and at 8 bytes past\n"
                "a 64-byte boundary; each round at another depth of the stack (%u bytes apart) and with the\n"
                "destinations moved by another multiple of 64 bytes. '<< slower' marks rows where a median says A is slower by more than 5 %%,\n"
                "'faster' those where both say A is faster by more than 5 %%.\n\n",
                aName, bName, rounds, stackStep);
    std::printf("%-4s %-16s %24s %24s\n", "op", "case", "A/B at 0", "A/B at 8");
    int slower = 0;
    for (std::size_t caseIndex = 0; caseIndex < chosen.size(); ++caseIndex)
        for (int op = 0; op < 8; ++op) {
            std::printf("%-4s %-16s", operations[op], chosen[caseIndex]->name);
            double medians[2];
            for (int k = 0; k < 2; ++k) {
                std::vector<double> r = ratios[2 * caseIndex + k][op];
                std::sort(r.begin(), r.end());
                medians[k] = r.size() % 2 != 0 ? r[r.size() / 2] : (r[r.size() / 2 - 1] + r[r.size() / 2]) / 2;
                char cell[64];
                std::snprintf(cell, sizeof cell, "%.3f [%.3f-%.3f]", medians[k], r.front(), r.back());
                std::printf(" %24s", cell);
            }
            const bool isSlower = std::max(medians[0], medians[1]) > 1.05;
            slower += isSlower ? 1 : 0;
            std::printf("%s\n", isSlower ? "  << slower" : std::max(medians[0], medians[1]) < 0.95 ? "  faster" : "");
        }
    std::printf("\n%d of %zu rows slower by more than 5 %% in the median. Every pair: in the CSV file.\n", slower,
                chosen.size() * 8);
    if (!differing.empty())
        std::printf("A and B wrote different bytes in %zu rows (listed before the rounds): their times compare\n"
                    "different work.\n",
                    differing.size());
}

// Copies `path` to a file of another name in the temporary folder, since a process loads
// a module only once under each name; the name of the copy, or "" if it cannot.
std::string copyUnderOtherName(const char* path) {
    char folder[MAX_PATH];
    const DWORD length = GetTempPathA(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH) return "";
    const std::string copy = std::string(folder) + "korvan-bench-b-" + std::to_string(GetCurrentProcessId()) + ".dll";
    return CopyFileA(path, copy.c_str(), FALSE) ? copy : "";
}

}  // namespace

int main(int argc, char** argv) {
    const char* csvPath = nullptr;
    const char* otherPath = nullptr;
    int abRounds = 20, sweepRounds = 0;
    std::string caseFilter;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--vs" && i + 1 < argc) otherPath = argv[++i];
        else if (option == "--rounds" && i + 1 < argc) abRounds = std::max(1, std::atoi(argv[++i]));
        else if (option == "--cases" && i + 1 < argc) caseFilter = argv[++i];
        else if (option == "--stack-sweep" && i + 1 < argc) sweepRounds = std::max(1, std::atoi(argv[++i]));
        else if (option.rfind("--", 0) != 0 && csvPath == nullptr) csvPath = argv[i];
        else {
            std::fprintf(stderr, "usage: korvan-bench [CSV]\n       korvan-bench --vs OTHER.dll [--rounds N] [--cases TEXT] [CSV]\n"
                                 "       korvan-bench --stack-sweep ROUNDS [CSV]\n");
            return 2;
        }
    }
    if (csvPath == nullptr) csvPath = otherPath != nullptr ? "bench-ab.csv" : sweepRounds != 0 ? "bench-stack.csv" : "bench.csv";

    KorvanDll dll;
    if (!dll.load("Korvan.dll")) return 1;
    const ProcessorName processor = processorName();
    std::FILE* csv = std::fopen(csvPath, "w");
    if (csv == nullptr) {
        std::fprintf(stderr, "korvan-bench: cannot write %s\n", csvPath);
        return 1;
    }

    if (otherPath != nullptr) {
        const std::string copy = copyUnderOtherName(otherPath);
        KorvanDll other;
        if (copy.empty()) {
            std::fprintf(stderr, "korvan-bench: cannot copy %s to the temporary folder\n", otherPath);
            return 1;
        }
        const bool loaded = other.load(copy.c_str());
        char aPath[MAX_PATH];
        GetModuleFileNameA(dll.module, aPath, MAX_PATH);
        std::printf("On %s.\n", describe(processor).c_str());
        if (loaded) compareDlls(dll, other, aPath, otherPath, abRounds, caseFilter, csv);
        std::fclose(csv);
        if (other.module != nullptr) FreeLibrary(other.module);
        DeleteFileA(copy.c_str());
        if (!loaded) return 1;
        std::printf("%s\n", csvPath);
        return 0;
    }

    if (sweepRounds != 0) {
        std::printf("On %s.\n", describe(processor).c_str());
        std::mt19937 random(1);
        const Case& smallestCase = cases[std::size(cases) - 1];
        std::vector<std::unique_ptr<Screens>> smallScreens;
        for (uint32_t alignment : alignments) smallScreens.push_back(std::make_unique<Screens>(smallestCase, alignment, random));
        const std::vector<DepthSweep> depths = sweepStackDepths(alignments, sweepRounds, [&](int op, int a) {
            Screens& screens = *smallScreens[static_cast<std::size_t>(a)];
            screens.prepare(dll);
            return medianSeconds([&](int) { screens.callExport(dll, op, 0); }, 5, 0.001);
        });
        reportStackDepths(depths, sweepRounds, csv);
        std::fclose(csv);
        std::printf("%s\n", csvPath);
        return 0;
    }

    KorvanState probe{};
    korvan::startUp(probe, korvan::realProcessor());
    // Every set up to the widest, which start-up chose and each of which needs what the ones before it need.
    std::vector<InstructionSet> sets;
    for (InstructionSet set : {InstructionSet::mmx, InstructionSet::sse2, InstructionSet::avx2})
        if (static_cast<int>(set) <= static_cast<int>(probe.instructionSet)) sets.push_back(set);

    std::fprintf(csv, "operation,case,alignment,bytes,memcpy_us,kernels,us,gb_per_s,ratio_to_memcpy,bound,"
                      "ratio_to_bound,ratio_to_mmx\n");
    std::printf("On %s; the DLL's kernels: %s.\n"
                "The DLL's exports, each the median of %d rounds over the whole table of the median of 15 timings,\n"
                "the destination at 0 and 8 bytes past a 64-byte boundary; the table shows the worse of the two.\n\n",
                describe(processor).c_str(), korvan::instructionSetName(probe.instructionSet), rounds);
    // The worst ratio to the bound and to memcpy, and the worst time, per goal's group of cases.
    struct Worst {
        double ratio = 0;
        std::string where;
        void update(double r, const std::string& at) {
            if (r > ratio) ratio = r, where = at;
        }
    };
    Worst smallBound, smallMask, smallBlend, hdWarm, hdCold, region256, fixed8, fixed32;

    // Every case's screens at both alignments, kept for the whole run, so that each figure
    // can be timed once a round: a burst of other work on the machine then falls on one of
    // a figure's rounds, which the median over the rounds leaves out.
    std::mt19937 random(1);
    struct Timings {
        double memcpy[rounds];
        double kernels[8][5][rounds];  // each instruction set's (up to four), then the export's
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
            for (std::size_t a = 0; a < std::size(alignments); ++a) {
                Screens& screens = *allScreens[index];
                Timings& t = timings[index++];
                t.memcpy[round] = memcpySeconds(c, screens);
                screens.prepare(dll);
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
                    t.kernels[op][sets.size()][round] =
                        medianSeconds([&](int n) { screens.callExport(dll, op, n % c.sets); });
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
                for (std::size_t k = 0; k < sets.size(); ++k) row(korvan::instructionSetName(sets[k]), medianOfRounds(t.kernels[op][k]));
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
            if (small && !blend) (op == 7 ? smallMask : smallBound).update(overBound, at);
            if (small && blend) smallBlend.update(ratio, at);
            if (c.width == 1920 && c.sets == 1) hdWarm.update(overBound, at);
            if (c.width == 1920 && c.sets > 1) hdCold.update(overBound, at);
            if (c.regionWidth == 256) region256.update(overBound, at);
            if (c.regionWidth == 8) fixed8.update(t * 1e9, at);
            if (c.regionWidth == 32) fixed32.update(t * 1e9, at);
        }
        std::printf("%-6s %-16s %9zu %10.3f %8.2f\n", "memcpy", c.name, bytes, memcpyWorst * 1e6,
                    bytes / memcpyWorst / 1e9);
    }

    // abc's streaming stores either side of the threshold, through the core with the fastest set.
    std::printf("\nabc through the core, %s kernels, with the destination's stores streamed past the cache and not\n"
                "(the library streams from %u bytes):\n\n%-12s %3s %10s %12s %12s %8s\n",
                korvan::instructionSetName(probe.instructionSet), probe.streamingStoresFrom, "screens", "at", "bytes", "cached us",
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
    // The 8x8 region's calls at every depth of the caller's stack.
    const std::size_t smallest = 2 * (std::size(cases) - 1);
    const std::vector<DepthSweep> depths = sweepStackDepths(alignments, stackSweepRounds, [&](int op, int a) {
        Screens& screens = *allScreens[smallest + static_cast<std::size_t>(a)];
        screens.prepare(dll);
        return medianSeconds([&](int) { screens.callExport(dll, op, 0); }, 5, 0.001);
    });
    const SlowestDepth slowestDepth = reportStackDepths(depths, stackSweepRounds, csv);
    std::fprintf(csv, "processor,%s,family %u model %u stepping %u,,,%s,,,,,,\n", processor.brand.c_str(),
                 processor.family, processor.model, processor.stepping, korvan::instructionSetName(probe.instructionSet));
    std::fclose(csv);

    std::printf("\nThe goals, each the worst export in its cases, at the worse alignment:\n\n");
    const auto goal = [](const char* what, const Worst& w, double limit, const char* unit) {
        std::printf("%-58s %8.2f%s  goal <= %g%s  %-7s (%s)\n", what, w.ratio, unit, limit, unit,
                    w.ratio <= limit ? "met" : "not met", w.where.c_str());
    };
    goal("inc dec neg add sub, 320x240 and 640x480: x bound", smallBound, 1.00, "");
    // Two 256-bit loads and one store a cycle put msk's floor at about 1.125 x its bound.
    goal("msk, 320x240 and 640x480: x bound", smallMask, 1.15, "");
    goal("mix abc, 320x240 and 640x480: x memcpy", smallBlend, 1.40, "");
    goal("every export, 1920x1080 warm: x bound", hdWarm, 1.20, "");
    goal("every export, 1920x1080 cold: x bound", hdCold, 1.10, "");
    goal("every export, 256x256 region: x bound", region256, 1.20, "");
    goal("fixed cost per call, 8x8 region", fixed8, 30, " ns");
    goal("32x32 region", fixed32, 100, " ns");
    goal("8x8 add sub msk inc, slowest of 128 stack depths: x median", {slowestDepth.ratio, slowestDepth.where},
         slowestDepthGoal, "");
    std::printf("\nxmemcpy: the export's time over memcpy's for the destination's bytes (in a region, its rows at\n"
                "the screen's stride); bound: the export's memory streams over memcpy's; xbound: xmemcpy over the\n"
                "bound; xMMX: over the MMX kernels'. 1920x1080 cold rotates four sets of screens, so that none is in\n"
                "the cache. Every figure, for every instruction set and both alignments: %s\n",
                csvPath);
    return 0;
}
