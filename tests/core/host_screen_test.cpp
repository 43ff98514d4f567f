#include <gtest/gtest.h>

#include "support/test_screen.h"

namespace korvan::test {
namespace {

TEST(PixelAddress, CountsRowsBackFromTheEndOfTheBuffer) {
    TestScreen screen(16, 2);  // 96 bytes
    const unsigned char* base = screen.pixels();
    EXPECT_EQ(pixelAddress(screen.screen(), 0, 0), base + 48);
    EXPECT_EQ(pixelAddress(screen.screen(), 0, 1), base + 0);
    EXPECT_EQ(pixelAddress(screen.screen(), 15, 1), base + 45);
    EXPECT_EQ(pixelAddress(screen.screen(), 15, 0), base + 93);
}

TEST(PixelAddress, ALongerBufferShiftsEveryPixelUp) {
    TestScreen exact(10, 3);
    TestScreen longer(10, 3, 90 + 7);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(pixelAddress(longer.screen(), x, y) - longer.pixels(),
                      pixelAddress(exact.screen(), x, y) - exact.pixels() + 7);
}

TEST(PixelAddress, HeightTakesNoPart) {
    TestScreen screen(16, 2);
    const unsigned char* before = pixelAddress(screen.screen(), 3, 1);
    screen.setSize(16, 500);
    EXPECT_EQ(pixelAddress(screen.screen(), 3, 1), before);
}

TEST(RowStep, LandsOnTheSameColumnsOneRowLower) {
    TestScreen screen(64, 4);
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

TEST(HostScreenView, ReadsEachFieldAtItsOffset) {
    TestScreen screen(33, 7);
    screen.setId(-12);
    screen.moveTo(-5, 9);
    screen.setPalette(4);
    EXPECT_EQ(screenWidth(screen.screen()), 33);
    EXPECT_EQ(screenHeight(screen.screen()), 7);
    EXPECT_EQ(screenPixelBytes(screen.screen()), 693);
    EXPECT_EQ(screenId(screen.screen()), -12);
    EXPECT_EQ(screenPosX(screen.screen()), -5);
    EXPECT_EQ(screenPosY(screen.screen()), 9);
    EXPECT_EQ(screenPaletteMode(screen.screen()), 4);
    EXPECT_EQ(screenPixels(screen.screen()), screen.pixels());
}

}  // namespace
}  // namespace korvan::test
