/*
 * Checks how runOperation frames a pixel operation: which bytes it hands to a pass, in what order,
 * and what it refuses before a pixel changes. The tests that look at pixels use touchPass, which
 * logs its call in kernelCalls() and adds 1 plus the source byte to each destination byte, so the
 * log and the pixels both show where a pass went. The fixture's run() joins a TestScreen, the slot
 * arguments and the shared state. Sources are reached through slots, so a test registers them with
 * registerAt before it runs.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

#include "slots/slot_table.h"
#include "support/core_fixture.h"
#include "traversal/run_operation.h"
#include "traversal/region.h"

namespace korvan::test {
namespace {

// At namespace level because countPreparation is a plain function with nowhere else to count. The
// value would carry over between tests of one process, so SetUp puts it back to 0.
int preparations = 0;

// Leaves the constants unfilled, so a pass prepared by it must not depend on their contents.
void countPreparation(KorvanState&, const int32_t (&)[3], KernelConstants&) { ++preparations; }

// Both aligned-store lengths are 0, so no row is too short for aligned stores, and as every way of
// storing is the same touchPass, the choice makes no difference to these tests.
const OperationPasses touchingPasses{everyWay(touchPass), touchPass, 0, 0, 8};

// With 0 sources the slot arguments go unread, so such tests leave them at 0 with nothing
// registered.
Operation touching(int sources, WholeBufferUnit unit = WholeBufferUnit::quadword) {
    return Operation{sources, unit, countPreparation, touchingPasses};
}

class OperationFrameTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        preparations = 0;
    }

public:
    // Both slot arguments default to 0, so a test that registers its source in slot 0 can leave
    // them out. The third argument stays 0, as no operation built by touching() here has more than
    // two sources.
    OpResult run(const Operation& operation, const TestScreen& destination, int32_t first = 0, int32_t second = 0) {
        const int32_t arguments[3] = {first, second, 0};
        return runOperation(state, operation, destination.screen(), arguments);
    }

    // Clears the flag alone and keeps the rest of the slot as registered, so that a refusal
    // afterwards comes from the flag. The index is used as it stands, without the reduction that
    // slot arguments get. Public because the arrange lambdas of the refusal table call it from
    // outside the class.
    void freeSlot(int32_t slot) { state.slots.slots[slot].inUse = 0; }
};

// The offsets of the bytes of a screen that hold `value`.
std::vector<size_t> offsetsHolding(const TestScreen& screen, unsigned char value) {
    // Filled in ascending order, so the result compares directly with range() and a mismatch
    // prints the offsets themselves.
    std::vector<size_t> offsets;
    const std::vector<unsigned char> bytes = screen.bytes();
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == value) offsets.push_back(i);
    return offsets;
}

// Half-open: range(48, 72) holds 48 to 71, the 24 bytes of 8 pixels, and range(n, n) is empty,
// which is what a pass that touched nothing leaves.
std::vector<size_t> range(size_t from, size_t to) {
    std::vector<size_t> r;
    for (size_t i = from; i < to; ++i) r.push_back(i);
    return r;
}

TEST_F(OperationFrameTest, WholeBufferPassCoversWholeUnitsFromTheStart) {
    struct Case {
        int32_t width, height, pixelBytes;
        WholeBufferUnit unit;
        size_t covered;
    };
    // The buffer's length decides, not width times height: 100 bytes hold 12 quadwords of 8 or 4
    // groups of 24, 96 bytes either way, though 10 x 3 pixels fill only 90. At 90 bytes the units
    // part: 11 quadwords make 88, 3 groups make 72. The last three cases hold less than one unit
    // and still succeed.
    const Case cases[] = {
        {10, 3, 100, WholeBufferUnit::quadword, 96}, {10, 3, 100, WholeBufferUnit::group, 96},
        {5, 3, 50, WholeBufferUnit::group, 48},      {10, 3, 90, WholeBufferUnit::quadword, 88},
        {10, 3, 90, WholeBufferUnit::group, 72},     {1, 1, 3, WholeBufferUnit::quadword, 0},
        {7, 1, 23, WholeBufferUnit::group, 0},       {0, 0, 0, WholeBufferUnit::quadword, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pixelBytes << " bytes, unit " << static_cast<int>(c.unit));
        // The log lasts for the whole test, so without this the count below would include the
        // earlier cases.
        kernelCalls().clear();
        TestScreen screen(c.width, c.height, c.pixelBytes);
        EXPECT_EQ(run(touching(0, c.unit), screen), success);
        // The two comparisons together account for the whole buffer: each covered byte was touched
        // exactly once, since a second touch would leave 2, and the rest kept its 0.
        EXPECT_EQ(offsetsHolding(screen, 1), range(0, c.covered));
        EXPECT_EQ(offsetsHolding(screen, 0), range(c.covered, screen.length()));
        // A count of 0 runs no pass at all.
        EXPECT_EQ(kernelCalls().size(), c.covered == 0 ? 0u : 1u);
        EXPECT_TRUE(screen.buffer().guardsIntact());
        EXPECT_TRUE(screen.recordIntact());
    }
}

TEST_F(OperationFrameTest, WholeBufferPassReadsSourcesFromTheirOwnStart) {
    // The source is 5 bytes longer than the destination's 48. The pass takes its length from the
    // destination, 48 / 8 = 6 quadwords, and the surplus is no ground for refusal.
    TestScreen destination(8, 2), source(8, 2, 48 + 5);
    source.fill(10);
    registerAt(source, 3, 40, 40);  // anchors play no part with region mode off
    // Argument 11 reaches slot 3, as 11 mod 8 is 3. That a touched byte also ends at 11 is a
    // coincidence: 0 + 1 + 10.
    ASSERT_EQ(run(touching(1), destination, 11), success);
    ASSERT_EQ(kernelCalls().size(), 1u);
    EXPECT_EQ(kernelCalls()[0].destination, destination.pixels());
    EXPECT_EQ(kernelCalls()[0].first, source.pixels());
    EXPECT_EQ(kernelCalls()[0].second, nullptr);
    EXPECT_EQ(kernelCalls()[0].quadwords, 6u);
    EXPECT_EQ(offsetsHolding(destination, 11).size(), 48u);
}

TEST_F(OperationFrameTest, RegionPassStartsAtTheAnchorsBlueByte) {
    // Rows lie bottom-up in memory, 16 * 3 = 48 bytes each, so row 0 of two begins at byte 48 and
    // its first 8 pixels end before 72. Pixel 1 of row 1, used by the second run, lies at byte 3.
    region(8, 1);
    TestScreen screen(16, 2);
    ASSERT_EQ(run(touching(0), screen), success);
    EXPECT_EQ(offsetsHolding(screen, 1), range(48, 72));

    // Cleared so that the marks of the first pass don't mix with those of the second.
    screen.fill(0);
    screen.moveTo(1, 1);
    ASSERT_EQ(run(touching(0), screen), success);
    EXPECT_EQ(offsetsHolding(screen, 1), range(3, 27));
}

TEST_F(OperationFrameTest, RegionPassWalksRowsTopToBottomAtEachScreensOwnPitch) {
    region(16, 3);
    // Widths 40 and 24 give pitches of 120 and 72 bytes, so stepping one screen by the other's
    // pitch would show from the second row on. Each row is one logged call of 16 * 3 / 8 = 6
    // quadwords.
    TestScreen destination(40, 10), source(24, 5);
    destination.moveTo(8, 2);
    registerAt(source, 1, 0, 1);
    ASSERT_EQ(run(touching(1), destination, 1), success);
    ASSERT_EQ(kernelCalls().size(), 3u);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(kernelCalls()[row].destination, pixelAddress(destination.screen(), 8, 2 + row));
        EXPECT_EQ(kernelCalls()[row].first, pixelAddress(source.screen(), 0, 1 + row));
        EXPECT_EQ(kernelCalls()[row].quadwords, 6u);
    }
}

TEST_F(OperationFrameTest, RegionIsClippedToTheSmallestExtentOverAllScreens) {
    struct Case {
        const char* name;
        int32_t regionWidth, regionHeight;
        int32_t destinationWidth, destinationHeight, destinationX, destinationY;
        int32_t firstWidth, firstHeight, firstX, firstY;
        int32_t secondWidth, secondHeight;  // 0: one source only
        uint32_t quadwords, rows;
    };
    // Width and height are clipped separately, each to the least room between an anchor and the
    // far edge. A source 100 wide anchored at 90 leaves 10 pixels, one whole block of 8, so 24
    // bytes or 3 quadwords. The destination at (4, 40) of 20 x 48 leaves 16 x 8, so 6 quadwords in
    // 8 rows.
    const Case cases[] = {
        {"three screens", 64, 48, 64, 48, 0, 0, 32, 48, 0, 0, 64, 16, 12, 16},
        {"source near its right edge", 64, 4, 64, 4, 0, 0, 100, 4, 90, 0, 0, 0, 3, 4},
        {"source smaller than the region", 128, 128, 640, 480, 100, 100, 64, 64, 0, 0, 0, 0, 24, 64},
        {"destination near its last row", 16, 16, 20, 48, 4, 40, 32, 32, 0, 0, 0, 0, 6, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kernelCalls().clear();
        region(c.regionWidth, c.regionHeight);
        TestScreen destination(c.destinationWidth, c.destinationHeight);
        TestScreen first(c.firstWidth, c.firstHeight);
        destination.moveTo(c.destinationX, c.destinationY);
        registerAt(first, 1, c.firstX, c.firstY);
        const int sources = c.secondWidth == 0 ? 1 : 2;
        // A case with one source still builds this screen, as a small 8 x 1 dummy, but doesn't
        // register it.
        TestScreen second(sources == 2 ? c.secondWidth : 8, sources == 2 ? c.secondHeight : 1);
        if (sources == 2) registerAt(second, 2, 0, 0);
        ASSERT_EQ(run(touching(sources), destination, 1, 2), success);
        ASSERT_EQ(kernelCalls().size(), c.rows);
        EXPECT_EQ(kernelCalls()[0].quadwords, c.quadwords);
        // The sources are all zero, so a touched byte ends at 1; the total would also betray
        // writes outside the rectangle.
        EXPECT_EQ(offsetsHolding(destination, 1).size(), c.rows * c.quadwords * 8);
        EXPECT_TRUE(destination.buffer().guardsIntact());
    }
}

TEST_F(OperationFrameTest, TheChangedPixelsAreExactlyTheClippedRectangle) {
    region(128, 128);
    TestScreen destination(640, 480), source(64, 64);
    destination.moveTo(100, 100);
    registerAt(source, 0, 0, 0);
    ASSERT_EQ(run(touching(1), destination), success);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool inside = x >= 100 && x < 164 && y >= 100 && y < 164;
            const unsigned char* pixel = pixelAddress(destination.screen(), x, y);
            // Tests both directions: inside, all three bytes must be marked; outside, a fully
            // marked pixel fails.
            ASSERT_EQ(pixel[0] == 1 && pixel[1] == 1 && pixel[2] == 1, inside) << x << ", " << y;
        }
}

TEST_F(OperationFrameTest, EachQuadwordIsReadBeforeItIsWrittenInRowOrder) {
    // One buffer: the source's row y is the destination's row y - 1, so each row written
    // is read again as the source of the next one.
    region(16, 2);
    TestScreen screen(16, 3);
    screen.fill(1);
    registerAt(screen, 0, 0, 0);
    // Comes after the registration: slot 0 keeps row 0 as the source's anchor while the screen
    // itself moves on to row 1 as the destination.
    screen.moveTo(0, 1);
    ASSERT_EQ(run(touching(1), screen), success);
    const auto row = [&](int y) { return pixelAddress(screen.screen(), 0, y); };
    for (int x = 0; x < 48; ++x) {
        EXPECT_EQ(row(0)[x], 1);
        EXPECT_EQ(row(1)[x], 3);  // 1 + 1 + 1
        EXPECT_EQ(row(2)[x], 5);  // 1 + 1 + 3
    }
}

TEST_F(OperationFrameTest, SourcesSharingABufferAtSmallOffsetsAreReadInAddressOrder) {
    // 56 bytes hold both 48-byte screens, the source at bytes 0 to 47 and the destination at 3 to
    // 50.
    GuardedBuffer shared(3 * 8 * 2 + 8);
    TestScreen destination(shared, 3, 8, 2, 48), source(shared, 0, 8, 2, 48);
    registerAt(source, 1, 0, 0);
    ASSERT_EQ(run(touching(1), destination, 1), success);
    // Quadword q reads source bytes 8q..8q+7, of which 8q+3.. were written by quadword q - 1.
    std::vector<unsigned char> expected(shared.size(), 0);
    // Quadword 0 reads zeros and sets bytes 3 to 10 to 1. Quadword 1 then reads bytes 8 to 15,
    // finds 1 in 8, 9 and 10, and so leaves 2 in bytes 11 to 13 and 1 in 14 to 18.
    for (int q = 0; q < 6; ++q) {
        unsigned char a[8];
        // Copied ahead of the write, because a quadword's output overlaps the last five bytes of
        // its own input.
        for (int i = 0; i < 8; ++i) a[i] = expected[8 * q + i];
        for (int i = 0; i < 8; ++i) expected[3 + 8 * q + i] = static_cast<unsigned char>(expected[3 + 8 * q + i] + 1 + a[i]);
    }
    EXPECT_EQ(shared.bytes(), expected);
    EXPECT_TRUE(shared.guardsIntact());
}

TEST_F(OperationFrameTest, SlotArgumentsAreReducedAndSourcesKeepTheirRegisteredAnchor) {
    region(8, 1);
    TestScreen destination(16, 1), source(16, 1);
    source.fill(7);
    std::fill(source.pixels(), source.pixels() + 24, 0);  // pixels 0 to 7 black, 8 to 15 at 7
    registerAt(source, 3, 8, 0);
    // Must have no effect on the source: slot 3 recorded the anchor at pixel 8, which is 24 bytes
    // in. Had the screen's present anchor counted, the pass would have read the black pixels and
    // left 1 instead of 1 + 7 = 8.
    source.moveTo(0, 0);
    ASSERT_EQ(run(touching(1), destination, 11), success);
    EXPECT_EQ(kernelCalls()[0].first, source.pixels() + 24);
    EXPECT_EQ(offsetsHolding(destination, 8), range(0, 24));
}

// One ground for refusal: `arrange` spoils a set-up that would otherwise succeed, and `sources`
// must be high enough for the operation to read the screen that was spoiled.
struct Refusal {
    const char* name;
    std::function<void(OperationFrameTest&, TestScreen& destination, TestScreen& first, TestScreen& second)> arrange;
    int sources;
    bool prepared;  // refusals after the slot checks come after the preparation
};

class OperationFrameRefusalTest : public OperationFrameTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(OperationFrameRefusalTest, RefusesBeforeAnyPixelIsTouched) {
    const Refusal& r = GetParam();
    TestScreen destination(24, 4), first(24, 4), second(24, 4);
    destination.fill(0x33);
    first.fill(0x44);
    second.fill(0x55);
    registerAt(first, 1, 0, 0);
    registerAt(second, 2, 0, 0);
    // Runs after both registrations, so an entry can change a screen that a slot already
    // describes, or register it again at another anchor.
    r.arrange(*this, destination, first, second);
    // Taken after arrange, so that what the entry itself changed doesn't count as a touched pixel.
    const auto before = destination.bytes();
    EXPECT_EQ(run(touching(r.sources), destination, 1, 2), refused);
    EXPECT_TRUE(kernelCalls().empty());
    EXPECT_EQ(preparations, r.prepared ? 1 : 0);
    EXPECT_EQ(destination.bytes(), before);
    for (TestScreen* s : {&destination, &first, &second}) {
        EXPECT_TRUE(s->recordIntact());
        EXPECT_TRUE(s->buffer().guardsIntact());
    }
}

using Screens = TestScreen&;
// The lambda captures nothing, so the table can be built before a test object exists. `body` may
// hold several statements, but a comma outside parentheses would end the macro argument.
#define ARRANGE(body) [](OperationFrameTest & t, Screens destination, Screens first, Screens second) { \
    (void)t, (void)destination, (void)first, (void)second;                                               \
    body;                                                                                                \
}

// The screens are 24 x 4, 288 bytes, so 287 is one short, and region mode asks for the full 288
// too. Lengths of 296 and 290 both suffice for the size, but a pass of 37 quadwords would read 6
// bytes past the source. An anchor needs room for 8 pixels: x = 17 leaves 24 - 17 = 7.
INSTANTIATE_TEST_SUITE_P(
    EveryCheck, OperationFrameRefusalTest,
    ::testing::Values(
        Refusal{"destination in palette mode", ARRANGE(destination.setPalette(1)), 0, false},
        Refusal{"destination with a negative width", ARRANGE(destination.setSize(-24, 4)), 0, false},
        Refusal{"destination with a negative height", ARRANGE(destination.setSize(24, -4)), 0, false},
        Refusal{"destination buffer too short", ARRANGE(destination.setPixelBytes(287)), 0, false},
        Refusal{"destination buffer too short in region mode",
                ARRANGE(t.region(8, 1); destination.setPixelBytes(200)), 0, false},
        Refusal{"free source slot", ARRANGE(t.freeSlot(1)), 1, false},
        Refusal{"source in palette mode", ARRANGE(first.setPalette(1)), 1, false},
        Refusal{"second source in palette mode", ARRANGE(second.setPalette(1)), 2, false},
        Refusal{"inconsistent source", ARRANGE(first.setSize(24, 5)), 1, false},
        Refusal{"inconsistent source in region mode",
                ARRANGE(t.region(8, 1); first.setSize(-24, 4)), 1, false},
        Refusal{"source of another width", ARRANGE(first.setSize(16, 4)), 1, true},
        Refusal{"second source of another height", ARRANGE(second.setSize(24, 3)), 2, true},
        Refusal{"source buffer shorter than the pass",
                ARRANGE(destination.setPixelBytes(296); first.setPixelBytes(290)), 1, true},
        Refusal{"destination anchor past the right edge", ARRANGE(t.region(8, 1); destination.moveTo(17, 0)), 1,
                true},
        Refusal{"destination anchor below the last row", ARRANGE(t.region(8, 1); destination.moveTo(0, 4)), 0,
                true},
        Refusal{"destination too narrow for any anchor", ARRANGE(t.region(8, 1); destination.setSize(7, 4)), 0,
                true},
        Refusal{"source narrowed after registration",
                ARRANGE(t.region(8, 1); t.registerAt(first, 1, 16, 0); first.setSize(16, 4)), 1, true},
        Refusal{"second source anchor negative", ARRANGE(t.region(8, 1); t.registerAt(second, 2, 0, -1)), 2,
                true}),
    [](const ::testing::TestParamInfo<Refusal>& info) {
        // GoogleTest takes only letters, digits and underscores here and wants each name once, so
        // two entries must not differ in punctuation alone.
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST_F(OperationFrameTest, ANullDestinationIsRefused) {
    const int32_t arguments[3] = {};
    // Calls runOperation directly, since run() takes a screen by reference and can't pass a null
    // one.
    EXPECT_EQ(runOperation(state, touching(0), nullptr, arguments), refused);
    EXPECT_EQ(preparations, 0);
}

TEST_F(OperationFrameTest, ThePassLeavesTheFpuRegistersEmpty) {
    // The check itself: an MMX instruction marks every register in use.
    asm volatile("pxor %%mm0, %%mm0" ::: "mm0");
    // 0xFFFF tags all eight registers as empty, two bits each. Seeing another value first proves
    // that the probe notices MMX use; otherwise the check in the loop could pass without meaning
    // anything.
    EXPECT_NE(fpuTagWord(), 0xFFFF);
    asm volatile("emms");

    TestScreen screen(8, 1);
    // Covers both routes, the whole buffer and a region. The null preparation shows that an
    // operation may go without one.
    for (int32_t regionOn : {0, 1}) {
        state.region = RegionMode{regionOn, 8, 1};
        const int32_t arguments[3] = {};
        const OperationPasses passes{everyWay(touchPassUsingMmx), touchPassUsingMmx, 0, 0, 8};
        ASSERT_EQ(runOperation(state, Operation{0, WholeBufferUnit::quadword, nullptr, passes}, screen.screen(), arguments),
                  success);
        EXPECT_EQ(fpuTagWord(), 0xFFFF);
        volatile double x = 1.5;
        EXPECT_EQ(x * x + 0.25, 2.5);  // x87 arithmetic, as the host would do next
    }
}

// Rows shorter than the operation's aligned-store length go from their start; longer ones
// aligned, and past the cache in passes of at least the state's threshold. The length is
// the one for a destination on a 32-byte vector's boundary or the one for a destination
// off it, as the pass's first byte lies.
TEST_F(OperationFrameTest, ThePassStoresItsRowsAsTheirLengthsAndTheThresholdSay) {
    // Static, so that the lambdas below can set it without a capture and still serve as plain
    // functions.
    static RowStores stores;
    // Each way's pass records the way.
    KernelPasses recordStores =
        everyWay([](const PassPlan&, const KernelConstants&) { stores = RowStores::fromRowStart; });
    recordStores.aligned = [](const PassPlan&, const KernelConstants&) { stores = RowStores::aligned; };
    recordStores.streaming = [](const PassPlan&, const KernelConstants&) { stores = RowStores::streaming; };
    struct Case {
        int32_t regionWidth;  // 0: whole screen
        uint32_t destinationOffset;  // of the pass's first byte from a 64-byte boundary
        uint32_t onVectorFrom, offVectorFrom, streamingFrom;
        RowStores stores;
    };
    // 16 x 4 pixels: one row of 192 bytes on the whole screen, 2 rows of 24 in the 8 x 2 region.
    constexpr RowStores start = RowStores::fromRowStart, aligned = RowStores::aligned, streaming = RowStores::streaming;
    constexpr uint32_t never = UINT32_MAX;
    // The row's length is judged before the threshold: with 193 and a threshold of 0, the 192-byte
    // row goes from its start although the threshold is met. The threshold is compared with the
    // whole pass, so 2 rows of 24 stream from 48 but not from 49. Offsets 0 and 32 take the first
    // length, the others the second.
    const Case cases[] = {
        {0, 0, 0, 0, 192, streaming},        {0, 0, 0, 0, 193, aligned},           {8, 0, 0, 0, 48, streaming},
        {8, 0, 0, 0, 49, aligned},           {0, 0, 0, 0, 0, streaming},           {0, 0, 0, 0, streamingStoresFrom, aligned},
        {0, 0, 192, never, 0, streaming},    {0, 0, 193, 0, 0, start},             {8, 0, 24, 24, 1000, aligned},
        {8, 0, 25, 25, 0, start},
        // Each alignment takes its own length, at either side of it.
        {0, 0, 192, never, never, aligned},  {0, 32, 192, never, never, aligned},  {0, 0, 193, 0, never, start},
        {0, 32, 193, 0, never, start},       {0, 8, never, 192, never, aligned},   {0, 8, 0, 193, never, start},
        {0, 16, never, 192, never, aligned}, {0, 24, 0, 193, never, start},        {0, 31, never, 192, never, aligned},
        {0, 1, 0, 193, never, start},
    };
    TestScreen screen(16, 4);
    // Enough for the worst case: 63 bytes of rounding up, the 64 added below, an offset of 32 and
    // 192 bytes of pixels make 351 of 384.
    GuardedBuffer buffer(64 + 64 + 192 + 64);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "region width " << c.regionWidth << ", destination at "
                                          << c.destinationOffset << ", aligned from " << c.onVectorFrom << " and "
                                          << c.offVectorFrom << ", streaming from " << c.streamingFrom);
        unsigned char* const base = reinterpret_cast<unsigned char*>(
            (reinterpret_cast<uintptr_t>(buffer.data()) + 63) & ~uintptr_t{63});
        // A region's pass starts at the last row of the buffer, 144 bytes into it.
        screen.setPixels(base + c.destinationOffset - (c.regionWidth != 0 ? 144 % 64 : 0) + 64);
        const OperationPasses passes{recordStores, recordStores.aligned, c.onVectorFrom, c.offVectorFrom, 32};
        state.region = RegionMode{c.regionWidth != 0 ? 1 : 0, c.regionWidth, 2};
        state.streamingStoresFrom = c.streamingFrom;
        // Set to a value other than the expected one, so a case whose pass never ran can't succeed
        // on what was left over.
        stores = c.stores == start ? aligned : start;
        ASSERT_EQ(run(Operation{0, WholeBufferUnit::quadword, nullptr, passes}, screen), success);
        EXPECT_EQ(stores, c.stores);
    }
}

}  // namespace
}  // namespace korvan::test
