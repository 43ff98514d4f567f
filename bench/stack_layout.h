// Where the caller's stack lies, which a host cannot choose: small calls whose stack slots
// meet the pixel rows 4 KiB apart wait on them. The sweep times 8x8 calls at 128 depths of
// the stack, 0 to 4 KiB in 32-byte steps; the A/B mode moves the stack and the destination
// from round to round, so that a layout that one round happens to meet weighs no more
// than one round.
#pragma once

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_calls.h"

namespace korvan_bench {

constexpr int stackDepths = 128;
constexpr uint32_t stackStep = 32;

// Runs `run` with the stack `depth` bytes deeper than at this call. Every depth takes a
// step more, so that depth 0 sets up the same frame as the others (alloca(0) sets up none).
template <class Run>
[[gnu::noinline]] void atStackDepth(uint32_t depth, const Run& run) {
    void* room = alloca(depth + stackStep);
    asm volatile("" : : "r"(room) : "memory");
    run();
}

// The depth and the destination's move of round `round` of the A/B mode: 37 is prime to
// 128 and 23 to 64, so every 128 rounds meet every depth and every 64 each move once.
inline uint32_t roundStackDepth(int round) { return static_cast<uint32_t>(round * 37 % stackDepths) * stackStep; }
inline uint32_t roundDestinationShift(int round) {
    return static_cast<uint32_t>(round * 23 % (BenchScreen::moveRoom / 64)) * 64;
}

// The exports that the sweep times, by their word, and the goal for its slowest depth.
inline const char* const sweptOperations[] = {"add", "sub", "msk", "inc"};
constexpr double slowestDepthGoal = 1.15;
// Rounds of the sweep in korvan-bench's full run: with three, one burst on the machine in two
// of a depth's rounds made the slowest of 128 depths 1.35 to 1.61 in three runs in a row,
// where nine rounds gave 1.12 in two runs ("Small calls: the frame and the passes").
constexpr int stackSweepRounds = 9;

struct DepthSweep {
    const char* operation;
    uint32_t alignment;
    std::vector<double> seconds;  // at each depth, the median of the rounds
    double median() const {
        std::vector<double> s = seconds;
        std::sort(s.begin(), s.end());
        return (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
    }
    std::size_t slowest() const {
        return static_cast<std::size_t>(std::max_element(seconds.begin(), seconds.end()) - seconds.begin());
    }
};

// Times `time(op, alignmentIndex)` at every depth, for every swept export and both
// alignments, in `rounds` rounds over the whole sweep. Each timing is paired with one at
// depth 0, in turn first and second, so that a change in the machine's speed over seconds,
// which moves both alike, drops out of their ratio: a depth's figure is the median of its
// rounds' ratios times the median time at depth 0, whose own slowness or not scales every
// depth alike and so leaves the slowest over the median as it is.
template <class Time>
std::vector<DepthSweep> sweepStackDepths(const uint32_t (&alignments)[2], int rounds, const Time& time) {
    std::vector<DepthSweep> sweeps;
    for (const char* word : sweptOperations)
        for (uint32_t alignment : alignments) sweeps.push_back({word, alignment, {}});
    std::vector<std::vector<std::vector<double>>> ratios(sweeps.size(), std::vector<std::vector<double>>(stackDepths));
    std::vector<std::vector<double>> atZero(sweeps.size());
    for (int round = 0; round < rounds; ++round)
        for (int depth = 0; depth < stackDepths; ++depth)
            for (std::size_t k = 0; k < sweeps.size(); ++k) {
                int op = 0;
                while (std::string(operations[op]) != sweeps[k].operation) ++op;
                double t[2];
                for (int turn = 0; turn < 2; ++turn) {
                    const int which = (turn + round) % 2;
                    atStackDepth(which == 0 ? static_cast<uint32_t>(depth) * stackStep : 0,
                                 [&] { t[which] = time(op, static_cast<int>(k % 2)); });
                }
                ratios[k][depth].push_back(t[0] / t[1]);
                atZero[k].push_back(t[1]);
            }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    for (std::size_t k = 0; k < sweeps.size(); ++k) {
        const double zero = median(atZero[k]);
        for (const std::vector<double>& r : ratios[k]) sweeps[k].seconds.push_back(median(r) * zero);
    }
    return sweeps;
}

// The slowest depth over the median of a sweep, and where it is.
struct SlowestDepth {
    double ratio = 0;
    std::string where;
};

// Prints the sweep, with its goal, writes every depth's time to `csv`, and returns the
// worst of the sweeps.
inline SlowestDepth reportStackDepths(const std::vector<DepthSweep>& sweeps, int rounds, std::FILE* csv) {
    std::printf("\n8x8 regions through the DLL at %d depths of the caller's stack (0 to %u bytes, %u apart), each\n"
                "timing paired with one at depth 0, %d rounds; the slowest depth over the median of all:\n\n"
                "%-4s %3s %10s %10s %8s %8s\n",
                stackDepths, (stackDepths - 1) * stackStep, stackStep, rounds, "op", "at", "median ns", "slowest ns",
                "at depth", "ratio");
    SlowestDepth worst;
    for (const DepthSweep& s : sweeps) {
        const std::size_t slowest = s.slowest();
        const double ratio = s.seconds[slowest] / s.median();
        std::printf("%-4s %3u %10.1f %10.1f %8zu %8.3f  goal <= %.2f %s\n", s.operation, s.alignment, s.median() * 1e9,
                    s.seconds[slowest] * 1e9, slowest * stackStep, ratio, slowestDepthGoal,
                    ratio <= slowestDepthGoal ? "met" : "not met");
        if (ratio > worst.ratio)
            worst = {ratio, std::string(s.operation) + " at " + std::to_string(s.alignment) + ", depth " +
                                std::to_string(slowest * stackStep)};
        for (std::size_t d = 0; d < s.seconds.size(); ++d)
            std::fprintf(csv, "%s stack depth,region 8x8,%u,%zu,,export,%.4f,,,,,\n", s.operation, s.alignment,
                         d * stackStep, s.seconds[d] * 1e6);
    }
    return worst;
}

}  // namespace korvan_bench
