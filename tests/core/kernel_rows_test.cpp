// Every set's kernels against the scalar reference on rows that start at every address
// modulo 64 and have lengths around the driver's thresholds: short rows handed to a
// narrower set, rows just above one and two vectors, and rows either side of the length
// from which destination stores may be aligned and of the one from which each kernel
// aligns them, with streaming stores allowed and not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <random>
#include <vector>

#include "core/operation_list.h"
#include "core/pass.h"
#include "ops/pass_choice.h"
#include "support/fault_report.h"
#include "support/instruction_sets.h"
#include "support/library.h"
#include "support/test_screen.h"

namespace korvan::test {
namespace {

// Bytes whose first one sits at a chosen address modulo 64, inside margins that the
// kernels must not touch.
class AlignedBytes {
public:
    static constexpr std::size_t margin = 96;
    AlignedBytes(std::size_t size, uint32_t misalignment) : storage_(size + 2 * margin + 64) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(storage_.data()) + margin;
        start_ = static_cast<std::size_t>((64 - base % 64) % 64 + misalignment) + margin;
    }
    unsigned char* data() { return storage_.data() + start_; }
    std::vector<unsigned char>& all() { return storage_; }

private:
    std::vector<unsigned char> storage_;
    std::size_t start_;
};

struct KernelCase {
    const char* name;
    OperationPasses PassTable::*passes;
    int sources;
    bool groups;  // rows are whole 24-byte units
};

const KernelCase kernelCases[] = {
#define KORVAN_KERNEL_CASE(word, Kernel, ordinal, sources, unit, preparation, function) \
    {#word, &PassTable::word, sources, WholeBufferUnit::unit == WholeBufferUnit::group},
    KORVAN_OPERATIONS(KORVAN_KERNEL_CASE)
#undef KORVAN_KERNEL_CASE
};

// Row lengths in quadwords: every length up to three 64-byte vectors, so that short rows
// meet every tail of every set, then lengths either side of the aligned-row threshold and
// a long row, whole 24-byte units past the threshold, so that long rows of inc and dec
// end after each of the pattern's vectors in every width, rows of about 4 KB, and lengths
// either side of each of the kernel's own thresholds in the set, `passes`.
std::vector<uint32_t> rowQuadwords(bool groups, const OperationPasses& passes) {
    std::vector<uint32_t> lengths;
    for (uint32_t q = 1; q <= 25; ++q) lengths.push_back(q);
    for (uint32_t bytes : {alignedRowsFrom - 24, alignedRowsFrom - 8, alignedRowsFrom, alignedRowsFrom + 8,
                           alignedRowsFrom + 24, alignedRowsFrom + 40, 2 * alignedRowsFrom + 96})
        lengths.push_back(bytes / 8);
    const uint32_t firstLongGroup = (alignedRowsFrom + 23) / 24;
    for (uint32_t g = 1; g <= 8; ++g) lengths.push_back(3 * (firstLongGroup + g));
    for (uint32_t groups = 171; groups <= 174; ++groups) lengths.push_back(3 * groups);
    for (const uint32_t alignedStoresFrom : {passes.alignedStoresFrom, passes.alignedStoresFromOffVector}) {
        if (alignedStoresFrom <= alignedRowsFrom) continue;
        const uint32_t below = alignedStoresFrom / 24 * 3;  // the longest whole units below it
        for (uint32_t q : {below - 3, below, below + 3, alignedStoresFrom / 8 - 1, alignedStoresFrom / 8,
                           alignedStoresFrom / 8 + 1})
            lengths.push_back(q);
    }
    std::vector<uint32_t> chosen;
    for (uint32_t q : lengths)
        if (!groups || q % 3 == 0) chosen.push_back(q);
    return chosen;
}

// Runs one operation's pass of a set on a plan, the pass and its rows' stores chosen as the
// frame chooses them, streaming where `streaming` allows.
void runChosenPass(const PassTable& table, OperationPasses PassTable::*passes, int sources, PassPlan& plan,
                   const KernelConstants& constants, bool streaming = false) {
    choosePass(table.*passes, streaming ? 0 : UINT32_MAX, sources, plan)(plan, constants);
}

struct Pass {
    uint32_t rows, quadwords, destinationOffset, sourceOffset;
    bool sourceIsDestination;
    bool streamingStores;
    bool sourcesShareOffset;  // the second source at the first's offset, not 11 bytes on
};

// Runs one kernel of `set` and of the reference on copies of the same random screens, and
// returns true when every byte, inside the pass and around it, came out the same.
class KernelRowsTest : public ::testing::TestWithParam<KernelSet> {
protected:
    void SetUp() override {
        if (const std::string why = whyThisProcessorCannotRun(GetParam()); !why.empty()) GTEST_SKIP() << why;
    }

    void expectSameAsReference(const KernelCase& k, const Pass& p, const KernelConstants& constants) {
        const uint32_t rowBytes = 8 * p.quadwords;
        const int32_t pitch = static_cast<int32_t>(rowBytes + 13);  // each row at another alignment
        const std::size_t size = static_cast<std::size_t>(pitch) * p.rows;
        std::vector<unsigned char> before[3];
        for (auto& bytes : before) {
            bytes.resize(size);
            for (unsigned char& b : bytes) b = static_cast<unsigned char>(random_());
        }
        std::vector<unsigned char> results[2];
        for (int run = 0; run < 2; ++run) {
            AlignedBytes destination(size, p.destinationOffset), first(size, p.sourceOffset),
                second(size, p.sourcesShareOffset ? p.sourceOffset : (p.sourceOffset + 11) % 64);
            AlignedBytes* screens[3] = {&destination, &first, &second};
            for (int s = 0; s < 3; ++s) std::memcpy(screens[s]->data(), before[s].data(), size);
            PassPlan plan{};
            plan.rows = p.rows;
            plan.quadwordsPerRow = p.quadwords;
            plan.destination = destination.data() + (p.rows - 1) * pitch;
            plan.destinationStep = pitch;
            for (int s = 0; s < k.sources; ++s) {
                plan.sources[s] = p.sourceIsDestination ? plan.destination : screens[1 + s]->data() + (p.rows - 1) * pitch;
                plan.sourceSteps[s] = pitch;
            }
            runChosenPass(passTableOf(run == 0 ? KernelSet::reference : GetParam()), k.passes, k.sources, plan,
                          constants, p.streamingStores);
            // The margins and gaps between rows must hold what they held before.
            for (int s = 0; s < 3; ++s) {
                const unsigned char* data = screens[s]->data();
                for (uint32_t r = 0; r < p.rows; ++r)
                    for (int32_t i = static_cast<int32_t>(rowBytes); i < pitch; ++i)
                        ASSERT_EQ(data[r * pitch + i], before[s][r * pitch + i]) << "a byte between rows was written";
            }
            for (AlignedBytes* screen : screens) results[run].insert(results[run].end(), screen->data(), screen->data() + size);
            for (AlignedBytes* screen : screens) {
                const std::vector<unsigned char>& all = screen->all();
                const std::size_t start = static_cast<std::size_t>(screen->data() - all.data());
                for (std::size_t i = 0; i < all.size(); ++i)
                    if (i < start || i >= start + size) ASSERT_EQ(all[i], 0) << "a margin byte was written";
            }
        }
        ASSERT_EQ(results[1], results[0]);
    }

    std::mt19937 random_{7};
};

TEST_P(KernelRowsTest, EveryStartAndLengthGivesTheReferenceBytes) {
    unsigned char pattern[24];
    for (int i = 0; i < 24; ++i) pattern[i] = static_cast<unsigned char>(37 * i + 11);
    // A rate of each form of the blends, each form's edges, and rates that wrap.
    const int32_t rates[] = {100, 257, -256, 0, 256, 128, 1, 127, 129, 255, 200};
    constexpr uint32_t rateCount = sizeof rates / sizeof rates[0];
    const PassTable tested = passTableOf(GetParam());
    for (const KernelCase& k : kernelCases) {
        for (uint32_t quadwords : rowQuadwords(k.groups, tested.*k.passes)) {
            for (uint32_t offset = 0; offset < 64; ++offset) {
                SCOPED_TRACE(::testing::Message() << k.name << ", " << quadwords << " quadwords from " << offset
                                                  << " mod 64");
                // Every rate meets every length, at three or more starts.
                const int32_t rate = rates[(offset + quadwords) % rateCount];
                SCOPED_TRACE(::testing::Message() << "rate " << rate);
                KernelConstants constants = blendConstants(rate);
                constants.pattern = pattern;
                for (const bool streaming : {false, true}) {
                    SCOPED_TRACE(streaming ? "streaming stores" : "cached stores");
                    expectSameAsReference(k, {1, quadwords, offset, (offset * 7 + 3) % 64, false, streaming, false},
                                          constants);
                    if (offset % 8 == 3)
                        expectSameAsReference(k, {3, quadwords, offset, offset, false, streaming, false}, constants);
                    if (k.sources > 0 && offset % 8 == 5)
                        expectSameAsReference(k, {2, quadwords, offset, offset, true, streaming, false}, constants);
                    // Both sources at one offset, another than the destination's, to which a
                    // kernel that only writes its destination aligns its rows.
                    if (k.sources == 2 && offset % 8 == 1)
                        expectSameAsReference(k, {2, quadwords, offset, (offset + 40) % 64, false, streaming, true},
                                              constants);
                }
                if (HasFatalFailure()) return;
            }
        }
    }
}

// Every row up to three 64-byte vectors long, each screen's row against a page that no
// access may touch, after its last byte and then before its first: a kernel that reads or
// writes a byte past the row, as an unmasked tail would, faults, and the report names the
// row. The bytes must still be the reference's.
TEST_P(KernelRowsTest, ShortRowsTouchNothingPastTheirEnds) {
    unsigned char pattern[24];
    for (int i = 0; i < 24; ++i) pattern[i] = static_cast<unsigned char>(53 * i + 7);
    std::string running;
    const FaultReport report([&](const void*) { return running; });
    for (const KernelCase& k : kernelCases) {
        for (uint32_t quadwords = 1; quadwords <= 25; ++quadwords) {
            if (k.groups && quadwords % 3 != 0) continue;
            const uint32_t bytes = 8 * quadwords;
            KernelConstants constants = blendConstants(quadwords % 2 == 0 ? 100 : 200);
            constants.pattern = pattern;
            std::vector<unsigned char> before[3], expected(bytes);
            for (auto& operand : before) {
                operand.resize(bytes);
                for (unsigned char& b : operand) b = static_cast<unsigned char>(random_());
            }
            const auto run = [&](const PassTable& table, unsigned char* destination, const unsigned char* first,
                                 const unsigned char* second) {
                PassPlan plan{};
                plan.rows = 1;
                plan.quadwordsPerRow = quadwords;
                plan.destination = destination;
                if (k.sources >= 1) plan.sources[0] = first;
                if (k.sources >= 2) plan.sources[1] = second;
                runChosenPass(table, k.passes, k.sources, plan, constants);
            };
            std::vector<unsigned char> reference[3] = {before[0], before[1], before[2]};
            run(passTableOf(KernelSet::reference), reference[0].data(), reference[1].data(), reference[2].data());
            for (const bool fenceAfter : {true, false}) {
                FencedPages pages[3] = {{bytes, fenceAfter}, {bytes, fenceAfter}, {bytes, fenceAfter}};
                unsigned char* rows[3];
                for (int s = 0; s < 3; ++s) {
                    rows[s] = fenceAfter ? pages[s].end() - bytes : pages[s].begin();
                    std::memcpy(rows[s], before[s].data(), bytes);
                }
                running = std::string(k.name) + ", " + std::to_string(quadwords) + " quadwords, the fence " +
                          (fenceAfter ? "after" : "before") + " each row";
                run(passTableOf(GetParam()), rows[0], rows[1], rows[2]);
                running.clear();
                ASSERT_TRUE(std::equal(rows[0], rows[0] + bytes, reference[0].begin()))
                    << k.name << ", " << quadwords << " quadwords, the fence " << (fenceAfter ? "after" : "before");
            }
        }
    }
}

// Each blend, in every set, against the reference over all 65536 pairs of operand bytes, at
// every rate from 0 to 256 and at rates that wrap: every form of every class of rates is
// exact. The pairs make one row long enough for the aligned stores.
TEST_P(KernelRowsTest, EveryBlendFormIsExactForEveryPairOfBytes) {
    constexpr uint32_t size = 65536;
    std::vector<unsigned char> first(size), second(size), expected(size), actual(size);
    for (uint32_t i = 0; i < size; ++i) first[i] = static_cast<unsigned char>(i), second[i] = static_cast<unsigned char>(i >> 8);
    std::vector<int32_t> rates;
    for (int32_t rate = 0; rate <= 256; ++rate) rates.push_back(rate);
    for (int32_t rate : {257, 384, 511, 32768, 65535, 65536 + 128, -1, -128, -256, INT32_MIN}) rates.push_back(rate);
    const PassTable reference = passTableOf(KernelSet::reference), tested = passTableOf(GetParam());
    for (const bool abc : {false, true}) {
        for (int32_t rate : rates) {
            const KernelConstants constants = blendConstants(rate);
            const auto run = [&](const PassTable& table, std::vector<unsigned char>& destination) {
                if (!abc) destination = second;  // mix: the destination is the second operand
                PassPlan plan{};
                plan.rows = 1;
                plan.quadwordsPerRow = size / 8;
                plan.destination = destination.data();
                plan.sources[0] = first.data();
                plan.sources[1] = abc ? second.data() : nullptr;
                runChosenPass(table, abc ? &PassTable::abc : &PassTable::mix, abc ? 2 : 1, plan, constants);
            };
            run(reference, expected);
            run(tested, actual);
            ASSERT_EQ(actual, expected) << (abc ? "abc" : "mix") << " at rate " << rate;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKernelSet, KernelRowsTest, ::testing::ValuesIn(everyKernelSet()),
                         kernelSetTestName);

}  // namespace
}  // namespace korvan::test
