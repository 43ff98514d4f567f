/*
 * Runs the pixel operations on small screens and compares the bytes they leave with values worked
 * out beforehand or by a plain loop. Each test is repeated for the kernel sets of
 * everyKernelSet(), and a set that this processor can't run is skipped. SetUp selects the set in
 * the shared state, which is then passed to every operation along with the destination and its
 * numbers. Source screens are named by slot, so they are registered before the call. Besides the
 * arithmetic, the tests cover overlapping buffers, clipping, refusals and the state of the FPU
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "traversal/operations.h"
#include "slots/slot_table.h"
#include "support/core_fixture.h"
#include "support/instruction_sets.h"
#include "support/library.h"
#include "traversal/region.h"

namespace korvan::test {
namespace {

// The parameter only selects the kernels. No expected value depends on it, so all sets have to
// agree byte for byte.
class OperationsTest : public CoreTest, public ::testing::WithParamInterface<KernelSet> {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and the test body isn't run, so no instruction that the
        // processor lacks is reached.
        if (const std::string why = whyThisProcessorCannotRun(GetParam()); !why.empty()) GTEST_SKIP() << why;
        CoreTest::SetUp();
        useKernelSet(state, GetParam());
    }
};

// Fills a screen with one pixel colour, given blue first as it lies in memory.
void fillPixels(TestScreen& screen, unsigned char blue, unsigned char green, unsigned char red) {
    // Written as i + 2 < length because length - 2 would wrap round for a length below 2. Bytes
    // after the last whole pixel keep their value.
    for (std::size_t i = 0; i + 2 < screen.length(); i += 3) {
        screen.pixels()[i] = blue;
        screen.pixels()[i + 1] = green;
        screen.pixels()[i + 2] = red;
    }
}

// `count` is in pixels, so the result has 3 * count bytes and equals bytes() only for a buffer
// without spare bytes at its end.
std::vector<unsigned char> pixelsOf(std::size_t count, unsigned char blue, unsigned char green, unsigned char red) {
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < count; ++i) bytes.insert(bytes.end(), {blue, green, red});
    return bytes;
}

TEST_P(OperationsTest, BrightenAndDarkenByTheLowByteOfEachComponent) {
    struct Case {
        bool brighten;
        // The arguments run red to blue but the bytes below run blue to red, so the two are read
        // in opposite directions.
        int32_t red, green, blue;
        unsigned char before[3], after[3];  // blue, green, red
    };
    // 256 counts as 0, -1 and 0x1FF as 255, -255 and 0x101 as 1. The last case therefore adds 1 to
    // blue, 1 to green and 255 to red, and {1, 2, 3} becomes {2, 3, 255}: 3 + 255 stops at 255
    // instead of wrapping to 2. Darkening stops at 0 in the same way, as 7 - 255 shows.
    const Case cases[] = {
        {true, 255, 0, 0, {250, 100, 0}, {250, 100, 255}},
        {true, 10, 20, 30, {250, 100, 0}, {255, 120, 10}},
        {false, 10, 20, 30, {250, 100, 0}, {220, 80, 0}},
        {true, 256, 0, 0, {250, 100, 7}, {250, 100, 7}},
        {false, -1, 0, 0, {250, 100, 7}, {250, 100, 0}},
        {true, 0x1FF, -255, 0x101, {1, 2, 3}, {2, 3, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.brighten ? "brighten " : "darken ") << c.red << ", " << c.green
                                          << ", " << c.blue);
        // 16 x 3 pixels are 144 bytes, six whole groups of 24, so no byte is left out by the
        // rounding to whole units.
        TestScreen screen(16, 3);
        fillPixels(screen, c.before[0], c.before[1], c.before[2]);
        const OpResult result = c.brighten ? brighten(state, screen.screen(), c.red, c.green, c.blue)
                                           : darken(state, screen.screen(), c.red, c.green, c.blue);
        ASSERT_EQ(result, success);
        EXPECT_EQ(screen.bytes(), pixelsOf(48, c.after[0], c.after[1], c.after[2]));
        EXPECT_TRUE(screen.buffer().guardsIntact());
    }
}

TEST_P(OperationsTest, InvertTwiceRestores) {
    TestScreen screen(8, 2, 52);
    // 37 has no factor in common with 256, so the 52 bytes all differ and a byte written to the
    // wrong place would show.
    for (std::size_t i = 0; i < screen.length(); ++i) screen.pixels()[i] = static_cast<unsigned char>(i * 37);
    const auto before = screen.bytes();
    ASSERT_EQ(invert(state, screen.screen()), success);
    // Stops at 48 because the 52 bytes hold only six whole quadwords; the last 4 bytes lie beyond
    // the pass.
    for (std::size_t i = 0; i < 48; ++i) EXPECT_EQ(screen.pixels()[i], 255 - before[i]);
    ASSERT_EQ(invert(state, screen.screen()), success);
    EXPECT_EQ(screen.bytes(), before);
}

TEST_P(OperationsTest, WholeBufferUnitsLeaveTheTopRowsRightEndAlone) {
    // 10 x 3 with 90 bytes: the top row is stored last, at bytes 60 to 89.
    TestScreen brightened(10, 3), inverted(10, 3);
    ASSERT_EQ(brighten(state, brightened.screen(), 1, 1, 1), success);
    ASSERT_EQ(invert(state, inverted.screen()), success);
    for (std::size_t i = 0; i < 90; ++i) {
        // Brightening works in groups of 24 bytes, and 3 of them end at 72, so the top row is
        // changed in its first 4 pixels only. Inverting works in quadwords, and 11 of them end at
        // 88, which leaves just the last two bytes.
        EXPECT_EQ(brightened.pixels()[i], i < 72 ? 1 : 0) << i;
        EXPECT_EQ(inverted.pixels()[i], i < 88 ? 255 : 0) << i;
    }
}

TEST_P(OperationsTest, TheColourPatternStartsAgainWithEveryBlock) {
    region(8, 1);
    TestScreen screen(16, 2);
    screen.moveTo(1, 1);
    ASSERT_EQ(brighten(state, screen.screen(), 0, 0, 255), success);
    // Blue is the first byte of a pixel, so 8 pixels starting at byte 3 have it at 3, 6 and so on
    // up to 24.
    for (std::size_t i = 0; i < 96; ++i) EXPECT_EQ(screen.pixels()[i], i >= 3 && i <= 24 && i % 3 == 0 ? 255 : 0) << i;

    TestScreen wide(40, 2);
    wide.moveTo(3, 0);
    // 32 pixels are 96 bytes, four blocks of 24. With a different value for each component, a
    // block that took up the pattern at the wrong byte would show as swapped colours.
    region(32, 2);
    ASSERT_EQ(brighten(state, wide.screen(), 30, 20, 10), success);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 40; ++x) {
            const unsigned char* p = pixelAddress(wide.screen(), x, y);
            const bool inside = x >= 3 && x < 35;
            EXPECT_EQ(p[0], inside ? 10 : 0);
            EXPECT_EQ(p[1], inside ? 20 : 0);
            EXPECT_EQ(p[2], inside ? 30 : 0);
        }
}

TEST_P(OperationsTest, InvertInARegionChangesExactlyItsBytes) {
    // Row 0 is the second row in memory, so 8 pixels from the default anchor are bytes 48 to 71.
    region(8, 1);
    TestScreen screen(16, 2);
    ASSERT_EQ(invert(state, screen.screen()), success);
    for (std::size_t i = 0; i < 96; ++i) EXPECT_EQ(screen.pixels()[i], i >= 48 && i < 72 ? 255 : 0) << i;
}

// An operation called as its export is: the destination, then the export's other three
// arguments, of which each operation reads what its export reads.
using OperationCall = OpResult (*)(KorvanState&, const HostScreen*, int32_t, int32_t, int32_t);

// These wrappers give the operations one signature, so the case tables below can hold them as
// plain function pointers and pass three numbers to each.
OpResult callInc(KorvanState& s, const HostScreen* d, int32_t r, int32_t g, int32_t b) { return brighten(s, d, r, g, b); }
OpResult callDec(KorvanState& s, const HostScreen* d, int32_t r, int32_t g, int32_t b) { return darken(s, d, r, g, b); }
OpResult callNeg(KorvanState& s, const HostScreen* d, int32_t, int32_t, int32_t) { return invert(s, d); }
OpResult callAdd(KorvanState& s, const HostScreen* d, int32_t slot, int32_t, int32_t) { return addScreen(s, d, slot); }
OpResult callSub(KorvanState& s, const HostScreen* d, int32_t slot, int32_t, int32_t) { return subtractScreen(s, d, slot); }
// The rate is the second number here but the third in callAbc, which names two slots first.
OpResult callMix(KorvanState& s, const HostScreen* d, int32_t slot, int32_t rate, int32_t) {
    return mixScreen(s, d, slot, rate);
}
OpResult callAbc(KorvanState& s, const HostScreen* d, int32_t a, int32_t b, int32_t rate) {
    return blendScreens(s, d, a, b, rate);
}
OpResult callMsk(KorvanState& s, const HostScreen* d, int32_t picture, int32_t mask, int32_t) {
    return maskScreen(s, d, picture, mask);
}

// Adds nothing to its base. The class of its own gives its test a separate suite, which needs its
// own instantiation at the end.
class KernelByteTest : public OperationsTest {};

// One byte value of each operand, the destination's and those of the screens in slots 1
// and 2, and what each kernel makes of them.
TEST_P(KernelByteTest, EachKernelsArithmetic) {
    struct Case {
        const char* name;
        OperationCall call;
        int32_t arguments[3];
        unsigned char destination, first, second;
        unsigned char expected;
    };
    // The mix cases follow d + (s - d) * rate / 256, rounded down and cut to a byte. Rate 257 with
    // d = 1 and s = 0 gives -257 / 256, down to -2, and 1 - 2 = -1 is stored as 255. abc does the
    // same between its two slots: 100 + (200 - 100) * 64 / 256 = 125. msk takes the larger of d
    // and picture AND mask: 0x5A AND 0xF0 is 0x50, above 0x35, while 0xFF AND 0x0F is 0x0F, below
    // 0x80.
    const Case cases[] = {
        {"add saturates", callAdd, {1, 0, 0}, 200, 100, 0, 255},
        {"add", callAdd, {1, 0, 0}, 20, 100, 0, 120},
        {"sub saturates", callSub, {1, 0, 0}, 20, 100, 0, 0},
        {"sub", callSub, {1, 0, 0}, 120, 100, 0, 20},
        {"mix 256 copies", callMix, {1, 256, 0}, 9, 200, 0, 200},
        {"mix 0 keeps", callMix, {1, 0, 0}, 9, 200, 0, 9},
        {"mix 128", callMix, {1, 128, 0}, 0, 255, 0, 127},
        {"mix rounds down", callMix, {1, 128, 0}, 0, 1, 0, 0},
        {"mix 257 wraps", callMix, {1, 257, 0}, 1, 0, 0, 255},
        {"mix -256 wraps", callMix, {1, -256, 0}, 0, 1, 0, 255},
        {"mix equal bytes, any rate", callMix, {1, 1000, 0}, 77, 77, 0, 77},
        {"abc 64", callAbc, {1, 2, 64}, 3, 200, 100, 125},
        {"abc ignores the destination", callAbc, {1, 2, 64}, 250, 200, 100, 125},
        {"msk 0xF0", callMsk, {1, 2, 0}, 0x35, 0x5A, 0xF0, 0x50},
        {"msk 0x0F", callMsk, {1, 2, 0}, 0x80, 0xFF, 0x0F, 0x80},
        {"msk 255 takes the picture", callMsk, {1, 2, 0}, 0x12, 0x34, 0xFF, 0x34},
        {"msk 0 keeps", callMsk, {1, 2, 0}, 0x12, 0x34, 0x00, 0x12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestScreen destination(8, 2), first(8, 2), second(8, 2);
        destination.fill(c.destination);
        first.fill(c.first);
        second.fill(c.second);
        registerAt(first, 1);
        registerAt(second, 2);
        ASSERT_EQ(c.call(state, destination.screen(), c.arguments[0], c.arguments[1], c.arguments[2]), success);
        // All 48 bytes must agree, so a kernel that treats one position within its vector
        // differently fails.
        EXPECT_EQ(destination.bytes(), std::vector<unsigned char>(48, c.expected));
        EXPECT_EQ(first.bytes(), std::vector<unsigned char>(48, c.first));
        EXPECT_EQ(second.bytes(), std::vector<unsigned char>(48, c.second));
    }
}

TEST_P(OperationsTest, AScreenWithItself) {
    TestScreen screen(8, 1);
    // Runs from 0 to 253 without wrapping, so doubling below reaches both sides of the limit: 121
    // gives 242, 132 gives 255.
    for (int i = 0; i < 24; ++i) screen.pixels()[i] = static_cast<unsigned char>(i * 11);
    const auto before = screen.bytes();
    registerAt(screen, 0);
    // The difference between a byte and itself is 0, so the rate of 77 has nothing to scale.
    ASSERT_EQ(mixScreen(state, screen.screen(), 0, 77), success);
    EXPECT_EQ(screen.bytes(), before);
    ASSERT_EQ(maskScreen(state, screen.screen(), 0, 0), success);  // max(d, d)
    EXPECT_EQ(screen.bytes(), before);
    ASSERT_EQ(addScreen(state, screen.screen(), 0), success);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(screen.pixels()[i], std::min(255, 2 * before[i]));
    // Works on the doubled bytes, not on the first ones; any content less itself is 0.
    ASSERT_EQ(subtractScreen(state, screen.screen(), 0), success);
    EXPECT_EQ(screen.bytes(), std::vector<unsigned char>(24, 0));
}

TEST_P(OperationsTest, AbcOfOneSlotCopiesItAndMaskOfOneSlotTakesTheLarger) {
    TestScreen destination(8, 1), source(8, 1);
    for (int i = 0; i < 24; ++i) {
        // The ramps cross in the middle: at i = 11 the source leads with 120 to 110, at i = 12 the
        // destination with 120 to 110. Each screen thus supplies the larger byte in half of the
        // places.
        destination.pixels()[i] = static_cast<unsigned char>(i * 10);
        source.pixels()[i] = static_cast<unsigned char>(230 - i * 10);
    }
    const auto d = destination.bytes(), s = source.bytes();
    registerAt(source, 4);
    ASSERT_EQ(maskScreen(state, destination.screen(), 4, 4), success);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(destination.pixels()[i], std::max(d[i], s[i]));
    // 12 reduces to slot 4, so both inputs are one screen, their difference is 0 and even a rate
    // of -999 changes nothing. What the mask call left in the destination is simply replaced.
    ASSERT_EQ(blendScreens(state, destination.screen(), 4, 12, -999), success);
    EXPECT_EQ(destination.bytes(), s);
}

TEST_P(OperationsTest, TheMaskWorksPerByte) {
    TestScreen destination(8, 1), picture(8, 1), mask(8, 1);
    fillPixels(destination, 1, 2, 3);
    fillPixels(picture, 100, 200, 250);
    // Open for blue, closed for green and red. Blue becomes the larger of 1 and 100, while the
    // picture's 200 and 250 are masked to 0 and the destination's 2 and 3 stay.
    fillPixels(mask, 255, 0, 0);
    registerAt(picture, 1);
    registerAt(mask, 2);
    ASSERT_EQ(maskScreen(state, destination.screen(), 1, 2), success);
    EXPECT_EQ(destination.bytes(), pixelsOf(8, 100, 2, 3));
}

TEST_P(OperationsTest, ARowWrittenIsReadAgainAsTheSourceOfTheNext) {
    for (const bool adding : {true, false}) {
        SCOPED_TRACE(adding ? "add" : "sub");
        region(16, 2);
        TestScreen screen(16, 3);
        screen.fill(1);
        registerAt(screen, 0, 0, 0);
        screen.moveTo(0, 1);
        ASSERT_EQ(adding ? addScreen(state, screen.screen(), 0) : subtractScreen(state, screen.screen(), 0), success);
        // Row 1 takes the untouched row 0: 1 + 1 = 2, or 1 - 1 = 0. Row 2 takes the new row 1: 1 +
        // 2 = 3, or 1 - 0 = 1. Reading all sources before writing would leave rows 1 and 2 alike.
        const int rows[3] = {1, adding ? 2 : 0, adding ? 3 : 1};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 48; ++x) EXPECT_EQ(pixelAddress(screen.screen(), 0, y)[x], rows[y]) << "row " << y;
    }
}

TEST_P(OperationsTest, ASourceOverlappingTheDestinationIsReadQuadwordByQuadword) {
    // The source starts 3 bytes before the destination in one buffer: each quadword reads
    // bytes that the one before it has just written, as with one quadword a step.
    GuardedBuffer shared(3 + 3 * 16 * 4);
    TestScreen destination(shared, 3, 16, 4, 192), source(shared, 0, 16, 4, 192);
    for (std::size_t i = 0; i < shared.size(); ++i) shared.data()[i] = static_cast<unsigned char>(i * 7);
    std::vector<unsigned char> expected = shared.bytes();
    // A model of the required order, 24 quadwords for 192 bytes. A kernel with wider vectors that
    // loaded several quadwords ahead would miss the bytes just written and differ from it.
    for (std::size_t q = 0; q < 24; ++q) {
        unsigned char d[8], s[8];
        // Both operands are copied first, because the quadword's output covers part of its own
        // source bytes.
        std::memcpy(d, &expected[3 + 8 * q], 8);
        std::memcpy(s, &expected[8 * q], 8);
        for (int i = 0; i < 8; ++i) expected[3 + 8 * q + i] = static_cast<unsigned char>(std::min(255, d[i] + s[i]));
    }
    registerAt(source, 1);
    ASSERT_EQ(addScreen(state, destination.screen(), 1), success);
    EXPECT_EQ(shared.bytes(), expected);
    EXPECT_TRUE(shared.guardsIntact());
}

TEST_P(OperationsTest, ASourceSmallerThanTheRegionLimitsIt) {
    // The region asks for 128 x 128, but the source has only 64 x 64 to give, so the change ends
    // before pixel 164 in both directions.
    region(128, 128);
    TestScreen destination(640, 480), source(64, 64);
    source.fill(5);
    destination.moveTo(100, 100);
    registerAt(source, 3);
    ASSERT_EQ(addScreen(state, destination.screen(), 11), success);  // slot 11 is slot 3
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool inside = x >= 100 && x < 164 && y >= 100 && y < 164;
            ASSERT_EQ(pixelAddress(destination.screen(), x, y)[1], inside ? 5 : 0) << x << ", " << y;
        }
}

TEST_P(OperationsTest, RefusalsChangeNothing) {
    TestScreen destination(8, 2), source(8, 3), palette(8, 2);
    destination.fill(9);
    registerAt(source, 1);
    palette.setPalette(1);
    const auto before = destination.bytes();
    // Slot 1 holds an 8 x 3 screen, which doesn't match the 8 x 2 destination; that also stops the
    // blend. Slots 0 and 2 were never registered.
    const std::function<OpResult()> refusedCalls[] = {
        [&] { return brighten(state, palette.screen(), 1, 1, 1); },
        [&] { return invert(state, nullptr); },
        [&] { return addScreen(state, destination.screen(), 1); },         // sizes differ
        [&] { return mixScreen(state, destination.screen(), 2, 128); },    // free slot
        [&] { return blendScreens(state, destination.screen(), 1, 1, 9); },
        [&] { return maskScreen(state, destination.screen(), 0, 1); },
    };
    for (const auto& call : refusedCalls) {
        EXPECT_EQ(call(), refused);
        // Compared after each call, so a change is reported at the call that made it and can't be
        // undone by a later one.
        EXPECT_EQ(destination.bytes(), before);
    }
}

// Without MMX each call refuses and changes nothing, though its sources were registered
// while MMX was there; with it, the same call succeeds and leaves every destination byte at
// `after`.
TEST_P(OperationsTest, WithoutMmxEveryOperationAndRegistrationRefuses) {
    struct Case {
        const char* name;
        OperationCall call;
        int32_t arguments[3];
        unsigned char after;  // from 100, with 50 in slot 1 and 200 in slot 2
    };
    // Two of the results need rounding rules or order: abc gives 200 + (50 - 200) * 64 / 256 =
    // 162.5, rounded down to 162, and mix gives 100 + (50 - 100) * 128 / 256 = 75. Registering a
    // screen leaves its pixels at 100.
    const Case cases[] = {
        {"inc", callInc, {1, 1, 1}, 101},
        {"dec", callDec, {1, 1, 1}, 99},
        {"neg", callNeg, {0, 0, 0}, 155},
        {"add", callAdd, {1, 0, 0}, 150},
        {"sub", callSub, {1, 0, 0}, 50},
        {"mix", callMix, {1, 128, 0}, 75},
        {"abc", callAbc, {1, 2, 64}, 162},
        {"msk", callMsk, {1, 2, 0}, 0},  // 200 AND 50 is 0
        {"set", [](KorvanState& s, const HostScreen* d, int32_t, int32_t, int32_t) { return registerScreen(s, d); },
         {0, 0, 0}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestScreen destination(8, 1), first(8, 1), second(8, 1);
        destination.fill(100);
        first.fill(50);
        second.fill(200);
        registerAt(first, 1);
        registerAt(second, 2);
        const auto call = [&] {
            return c.call(state, destination.screen(), c.arguments[0], c.arguments[1], c.arguments[2]);
        };
        // Cleared only once the sources are registered, because registration refuses without MMX
        // as well, and the refusal would then be due to empty slots.
        state.cpu.mmxPresent = 0;
        EXPECT_EQ(call(), refused);
        EXPECT_EQ(destination.bytes(), std::vector<unsigned char>(24, 100));
        // Setting the flag back is also what lets the next case register its screens. Repeating
        // the identical call shows that the flag alone caused the refusal.
        state.cpu.mmxPresent = 1;
        EXPECT_EQ(call(), success);
        EXPECT_EQ(destination.bytes(), std::vector<unsigned char>(24, c.after));
    }
}

TEST_P(OperationsTest, EveryOperationLeavesTheFpuEmpty) {
    TestScreen destination(8, 1), source(8, 1);
    registerAt(source, 1);
    // Slot 1 serves as both inputs where an operation needs two, since the results don't matter
    // here.
    const std::function<OpResult()> calls[] = {
        [&] { return brighten(state, destination.screen(), 1, 2, 3); },
        [&] { return darken(state, destination.screen(), 1, 2, 3); },
        [&] { return invert(state, destination.screen()); },
        [&] { return addScreen(state, destination.screen(), 1); },
        [&] { return subtractScreen(state, destination.screen(), 1); },
        [&] { return mixScreen(state, destination.screen(), 1, 100); },
        [&] { return blendScreens(state, destination.screen(), 1, 1, 100); },
        [&] { return maskScreen(state, destination.screen(), 1, 1); },
    };
    for (const auto& call : calls) {
        ASSERT_EQ(call(), success);
        // Checked after every call and not once at the end, as a later operation that empties the
        // registers would hide one that did not.
        EXPECT_EQ(fpuTagWord(), 0xFFFF);
        // Volatile, so the multiplication is carried out at run time and not folded by the
        // compiler. 0.5 * 3.0 is exact in binary, which allows the comparison for equality.
        volatile double x = 0.5;
        EXPECT_EQ(x * 3.0, 1.5);
    }
}

// Tests of a derived parameterised fixture are not covered by the base's instantiation, so each of
// the two suites is given the list of kernel sets.
INSTANTIATE_TEST_SUITE_P(EveryKernelSet, OperationsTest, ::testing::ValuesIn(everyKernelSet()),
                         kernelSetTestName);
INSTANTIATE_TEST_SUITE_P(EveryKernelSet, KernelByteTest, ::testing::ValuesIn(everyKernelSet()),
                         kernelSetTestName);

}  // namespace
}  // namespace korvan::test
