/*
 * Checks the address arithmetic and the size check that work on a host screen's record, along with
 * the accessors that read its fields. Rows lie bottom-up in memory, so the expected addresses
 * count back from the buffer's end. The size and layout tests feed records with extreme or
 * hand-placed values, because a wrapped product or a shifted offset would go unnoticed with
 * ordinary screens.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "support/test_screen.h"

namespace korvan::test {
namespace {

// A row takes 3 × 16 = 48 bytes, so (x, y) lies at 96 - 48 × (y + 1) + 3x: (15, 0) gives 96 - 48 +
// 45 = 93.
TEST(PixelAddress, CountsRowsBackFromTheEndOfTheBuffer) {
    TestScreen screen(16, 2);  // 96 bytes
    const unsigned char* base = screen.pixels();
    EXPECT_EQ(pixelAddress(screen.screen(), 0, 0), base + 48);
    EXPECT_EQ(pixelAddress(screen.screen(), 0, 1), base + 0);
    EXPECT_EQ(pixelAddress(screen.screen(), 15, 1), base + 45);
    EXPECT_EQ(pixelAddress(screen.screen(), 15, 0), base + 93);
}

// Three rows of 30 bytes need 90; the 7 spare bytes end up below the last row, at the buffer's
// start.
TEST(PixelAddress, ALongerBufferShiftsEveryPixelUp) {
    TestScreen exact(10, 3);
    TestScreen longer(10, 3, 90 + 7);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(pixelAddress(longer.screen(), x, y) - longer.pixels(),
                      pixelAddress(exact.screen(), x, y) - exact.pixels() + 7);
}

// (3, 1) stays at 96 - 2 × 48 + 9 = 9 bytes from the base, because the count starts from the
// buffer's length.
TEST(PixelAddress, HeightTakesNoPart) {
    TestScreen screen(16, 2);
    const unsigned char* before = pixelAddress(screen.screen(), 3, 1);
    screen.setSize(16, 500);
    EXPECT_EQ(pixelAddress(screen.screen(), 3, 1), before);
}

TEST(RowStep, LandsOnTheSameColumnsOneRowLower) {
    TestScreen screen(64, 4);
    // 240 is the 48 bytes already walked plus one row of 3 × 64 = 192.
    EXPECT_EQ(rowStep(screen.screen(), 48), 240);
    const unsigned char* rowStart = pixelAddress(screen.screen(), 8, 1);
    EXPECT_EQ(rowStart + 48 - rowStep(screen.screen(), 48), pixelAddress(screen.screen(), 8, 2));
    EXPECT_EQ(times3(7), 21);
}

TEST(ScreenIsConsistent, NeedsSizesThatFitTheBuffer) {
    struct Case {
        int32_t width, height, pixelBytes;
        bool consistent;
    };
    // Two negative sizes multiply to a positive 90, so each sign counts by itself. Width
    // 0x2AAAAAAA needs 0x7FFFFFFE bytes and just fits; one pixel more needs 0x80000001, past the
    // largest int32_t.
    const Case cases[] = {
        {10, 3, 90, true},
        {10, 3, 91, true},
        {10, 3, 89, false},
        {0, 0, 0, true},
        {-1, 3, 90, false},
        {10, -3, 90, false},
        {-10, -3, 90, false},
        {10, 3, -1, false},
        // 3 × 65536 × 65536 wraps to 0 in 32 bits; it must not pass for a small buffer.
        {65536, 65536, 16, false},
        {0x7FFFFFFF, 1, 0x7FFFFFFF, false},
        // 3 × width × height wraps past 2^63, to a negative signed product.
        {0x55555558, 0x7FFFFFFF, 24, false},
        {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, false},
        {0x2AAAAAAA, 1, 0x7FFFFFFE, true},
        {0x2AAAAAAB, 1, 0x7FFFFFFF, false},
        {0x7FFFFFFF, 0, 0, true},
        {0, 0x7FFFFFFF, 0, true},
        {0, 0, INT32_MIN, false},
    };
    for (const Case& c : cases) {
        TestScreen screen(1, 1);
        screen.setSize(c.width, c.height);
        screen.setPixelBytes(c.pixelBytes);
        EXPECT_EQ(screenIsConsistent(screen.screen()), c.consistent)
            << c.width << " x " << c.height << ", " << c.pixelBytes << " bytes";
    }
}

// The record is laid out here at the host's own offsets, each field with a value of its
// own and every other byte filler, so that a field read at another offset reads a wrong value.
TEST(HostScreenView, ReadsEachFieldAtItsOffset) {
    unsigned char pixels[24];
    // The record holds the address in a 32-bit field, so it is compared as an integer like the
    // others.
    const int32_t pixelsField = static_cast<int32_t>(reinterpret_cast<uintptr_t>(pixels));
    struct Field {
        const char* name;
        int offset;
        int32_t value;
        int32_t (*read)(const HostScreen*);
    };
    const Field fields[] = {
        {"width", 4, 33, screenWidth},
        {"height", 8, 7, screenHeight},
        {"paletteMode", 12, 4, screenPaletteMode},
        {"pixels", 20, pixelsField,
         [](const HostScreen* s) { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(screenPixels(s))); }},
        {"pixelBytes", 64, 693, screenPixelBytes},
        {"screenId", 72, -12, screenId},
        {"posX", 108, -5, screenPosX},
        {"posY", 112, 9, screenPosY},
    };
    // posY, the last field read, starts at 112 and takes 4 bytes, hence 116.
    alignas(8) unsigned char record[116];
    std::memset(record, 0x5C, sizeof record);
    for (const Field& f : fields) std::memcpy(record + f.offset, &f.value, sizeof f.value);
    const HostScreen* screen = reinterpret_cast<const HostScreen*>(record);
    for (const Field& f : fields) EXPECT_EQ(f.read(screen), f.value) << f.name << " at offset " << f.offset;
}

}  // namespace
}  // namespace korvan::test
