// korvan-tuning: the measurements behind the tuning values, each two ways of doing the
// same work timed in alternation, many rounds, so that a machine whose speed moves by 2x
// over seconds moves both timings of a pair alike:
// - abc on whole screens with its destination's stores streamed past the cache and not,
//   through the core with the fastest set, from 320x240 to 1920x1080 screens;
// - every AVX2 kernel's rows in whole vectors from their start against vectors aligned to
//   the destination, on 64 rows at a 4200-byte stride from 288 to 4080 bytes a row, the
//   sources 1 and 2 KiB from the destination modulo 4 KiB.
// Each at the destination 0 and 8 bytes past a 64-byte boundary (the sources at 0). Each
// row gives the median of the rounds' ratios and the range of their middle half.
//
// Usage: korvan-tuning [ROUNDS [CSV [streaming|rows]]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_calls.h"
#include "cpu/processor.h"
#include "frame/startup.h"
#include "slots/slot_table.h"
#include "tuning.h"

namespace {

using namespace korvan_bench;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Times `run` in batches of `perBatch` calls, the median of three, per call.
double secondsPerCall(const std::function<void()>& run, int perBatch) {
    double batches[3];
    for (double& b : batches) {
        const double start = now();
        for (int i = 0; i < perBatch; ++i) run();
        b = (now() - start) / perBatch;
    }
    std::sort(batches, batches + 3);
    return batches[1];
}

// How many calls of `run` last at least `seconds`.
int callsFor(const std::function<void()>& run, double seconds) {
    int n = 1;
    for (;;) {
        const double start = now();
        for (int i = 0; i < n; ++i) run();
        if (now() - start >= seconds || n >= (1 << 20)) return n;
        n *= 2;
    }
}

// One pair of ways to do the same work, and the ratios b / a of its rounds.
struct Pair {
    std::string name;
    uint32_t alignment;
    std::function<void()> a, b;
    int perBatch = 0;
    std::vector<double> ratios;
};

// Times every pair once a round, a before b in even rounds and after it in odd ones.
void timePairs(std::vector<Pair>& pairs, int rounds, double batchSeconds) {
    for (Pair& p : pairs) p.perBatch = callsFor(p.a, batchSeconds);
    for (int round = 0; round < rounds; ++round)
        for (Pair& p : pairs) {
            double t[2];
            for (int turn = 0; turn < 2; ++turn) {
                const int which = (turn + round) % 2;
                t[which] = secondsPerCall(which == 0 ? p.a : p.b, p.perBatch);
            }
            p.ratios.push_back(t[1] / t[0]);
        }
}

// The median of a pair's ratios and the range of their middle half, as text.
std::string summary(std::vector<double> r) {
    std::sort(r.begin(), r.end());
    const std::size_t n = r.size();
    char text[64];
    std::snprintf(text, sizeof text, "%.3f [%.2f-%.2f]", r[n / 2], r[n / 4], r[(3 * n) / 4 - (n >= 4 ? 1 : 0)]);
    return text;
}

const uint32_t alignments[2] = {0, 8};

void streamingThreshold(int rounds, std::FILE* csv) {
    const int32_t sizes[][2] = {{320, 240}, {400, 300}, {480, 360}, {560, 420}, {640, 480}, {800, 600},
                                {1024, 768}, {1280, 960}, {1600, 1200}, {1920, 1080}};
    std::mt19937 random(1);
    struct Screens {
        std::unique_ptr<BenchScreen> screen[3];
        KorvanState cached{}, streamed{};
    };
    std::vector<std::unique_ptr<Screens>> all;
    std::vector<Pair> pairs;
    for (const auto& size : sizes)
        for (uint32_t alignment : alignments) {
            all.push_back(std::make_unique<Screens>());
            Screens& s = *all.back();
            for (int i = 0; i < 3; ++i)
                s.screen[i] = std::make_unique<BenchScreen>(size[0], size[1], i, i == 0 ? alignment : 0, random);
            for (KorvanState* state : {&s.cached, &s.streamed}) {
                korvan::startUp(*state, korvan::realProcessor());
                korvan::registerScreen(*state, s.screen[1]->screen());
                korvan::registerScreen(*state, s.screen[2]->screen());
            }
            s.cached.streamingStoresFrom = 0xFFFFFFFFu;
            s.streamed.streamingStoresFrom = 0;
            pairs.push_back({std::to_string(size[0]) + "x" + std::to_string(size[1]), alignment,
                             [&s] { callCore(s.cached, 6, s.screen[0]->screen(), 1); },
                             [&s] { callCore(s.streamed, 6, s.screen[0]->screen(), 1); }, 0, {}});
        }
    timePairs(pairs, rounds, 0.002);
    std::printf("abc on whole screens through the core, streamed over cached time, %d rounds:\n\n%-10s %10s %24s %24s\n",
                rounds, "screens", "bytes", "at 0", "at 8");
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        const std::size_t bytes = static_cast<std::size_t>(all[i]->screen[0]->record.pixelBytes);
        std::printf("%-10s %10zu %24s %24s\n", pairs[i].name.c_str(), bytes, summary(pairs[i].ratios).c_str(),
                    summary(pairs[i + 1].ratios).c_str());
        for (std::size_t k = i; k < i + 2; ++k)
            for (std::size_t r = 0; r < pairs[k].ratios.size(); ++r)
                std::fprintf(csv, "streaming,abc,%s,%zu,%u,%zu,%.4f\n", pairs[k].name.c_str(), bytes,
                             pairs[k].alignment, r + 1, pairs[k].ratios[r]);
    }
}

void rowLengths(int rounds, std::FILE* csv) {
    const uint32_t lengths[] = {288, 384, 480, 576, 672, 768, 1008, 1152, 1536, 2016, 2304, 2688, 3072, 3504, 4080};
    constexpr uint32_t rows = 64, stride = 4200;
    // Each screen `offset` bytes past a 4 KiB boundary, so that the sources lie 1 and 2 KiB
    // from the destination modulo 4 KiB: no load waits on a store to another address that
    // matches it in its low 12 bits, which would time that wait rather than the rows.
    struct Buffer {
        Buffer(uint32_t offset, std::mt19937& random) : storage(rows * stride + 8192) {
            const uintptr_t base = reinterpret_cast<uintptr_t>(storage.data());
            for (unsigned char& byte : storage) byte = static_cast<unsigned char>(random());
            start = storage.data() + (4096 - base % 4096) % 4096 + offset;
        }
        std::vector<unsigned char> storage;
        unsigned char* start;
    };
    std::mt19937 random(1);
    Buffer sources[2] = {Buffer(1024, random), Buffer(2048, random)};
    Buffer destinations[2] = {Buffer(alignments[0], random), Buffer(alignments[1], random)};
    static const unsigned char pattern[24] = {10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30,
                                              10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30};
    static const unsigned char ones[24] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                           255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    std::vector<std::unique_ptr<korvan::PassPlan>> plans;
    std::vector<Pair> pairs;
    for (int op = 0; op < 8; ++op) {
        korvan::KernelConstants constants = korvan::blendConstants(100);
        constants.pattern = op == 2 ? ones : pattern;
        const korvan_tuning::RowForms& forms = korvan_tuning::avx2RowForms[op];
        for (uint32_t length : lengths)
            for (int a = 0; a < 2; ++a) {
                plans.push_back(std::make_unique<korvan::PassPlan>());
                korvan::PassPlan& plan = *plans.back();
                plan = {rows, length / 8, destinations[a].start, {sources[0].start, sources[1].start},
                        -static_cast<int32_t>(stride), {-static_cast<int32_t>(stride), -static_cast<int32_t>(stride)}};
                pairs.push_back({std::string(forms.word) + "," + std::to_string(length), alignments[a],
                                 [&plan, forms, constants] { forms.alignedStores(plan, constants); },
                                 [&plan, forms, constants] { forms.wholeVectors(plan, constants); }, 0, {}});
            }
    }
    timePairs(pairs, rounds, 0.0005);
    std::printf("\nAVX2 rows, 64 at a %u-byte stride: whole vectors over aligned stores, %d rounds:\n\n%-10s %24s %24s\n",
                stride, rounds, "row", "at 0", "at 8");
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        std::string name = pairs[i].name;
        name[name.find(',')] = ' ';
        std::printf("%-10s %24s %24s\n", name.c_str(), summary(pairs[i].ratios).c_str(),
                    summary(pairs[i + 1].ratios).c_str());
        for (std::size_t k = i; k < i + 2; ++k)
            for (std::size_t r = 0; r < pairs[k].ratios.size(); ++r)
                std::fprintf(csv, "rows,%s,%s,%u,%zu,%.4f\n", pairs[k].name.c_str(),
                             pairs[k].name.substr(pairs[k].name.find(',') + 1).c_str(), pairs[k].alignment, r + 1,
                             pairs[k].ratios[r]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const char* csvPath = argc > 2 ? argv[2] : "tuning.csv";
    const std::string only = argc > 3 ? argv[3] : "";
    std::FILE* csv = std::fopen(csvPath, "w");
    if (csv == nullptr) {
        std::fprintf(stderr, "korvan-tuning: cannot write %s\n", csvPath);
        return 1;
    }
    std::fprintf(csv, "measure,what,case,bytes,alignment,round,ratio\n");
    if (only.empty() || only == "streaming") streamingThreshold(rounds, csv);
    if (only.empty() || only == "rows") rowLengths(rounds, csv);
    std::fclose(csv);
    std::printf("\nEvery round's ratio: %s\n", csvPath);
    return 0;
}
