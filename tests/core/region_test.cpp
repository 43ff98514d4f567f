#include <gtest/gtest.h>

#include "support/core_fixture.h"
#include "traversal/region.h"

namespace korvan::test {
namespace {

using RegionTest = CoreTest;

// The anchor check, and the clipping against one screen, as the frame does them screen by screen.
bool anchorIsValid(const HostScreen* screen, int32_t x, int32_t y) {
    AnchorRoom room;
    return screenWidth(screen) >= 0 && screenHeight(screen) >= 0 && roomAtAnchor(screen, x, y, room);
}

int32_t clipBlocks(const RegionMode& region, const HostScreen* screen, int32_t x) {
    RegionExtent extent(region);
    extent.clipTo({screenWidth(screen) - x, region.height});
    return extent.blocks();
}

int32_t clipRows(const RegionMode& region, const HostScreen* screen, int32_t y) {
    RegionExtent extent(region);
    extent.clipTo({region.width, screenHeight(screen) - y});
    return extent.rows;
}

TEST_F(RegionTest, ModeAcceptsOnlyWholeBlocksAndAtLeastOneRow) {
    struct Case {
        int32_t enable, width, height;
        OpResult result;
    };
    // Width must be a positive multiple of 8 and height at least 1. INT32_MIN is a multiple of 8,
    // so its sign is what refuses it. Enable values such as 5 and -7 are stored as given, not
    // reduced to 1.
    const Case cases[] = {
        {1, 12, 10, refused}, {1, 0, 10, refused},  {1, -8, 10, refused},
        {1, 4, 10, refused},  {1, 16, 0, refused},  {1, 16, -1, refused},
        {-1, INT32_MIN, 1, refused},
        {5, 16, 4, success},  {1, 8, 1, success},   {-7, 0x7FFFFFF8, 0x7FFFFFFF, success},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.enable << ", " << c.width << ", " << c.height);
        // These values differ from those in the cases, so a refusal that stored even one field
        // would show.
        const RegionMode before{3, 24, 2};
        state.region = before;
        EXPECT_EQ(setRegionMode(state, c.enable, c.width, c.height), c.result);
        const RegionMode expected = c.result == success ? RegionMode{c.enable, c.width, c.height} : before;
        EXPECT_EQ(state.region.enabled, expected.enabled);
        EXPECT_EQ(state.region.width, expected.width);
        EXPECT_EQ(state.region.height, expected.height);
    }
}

TEST_F(RegionTest, EnableZeroTurnsItOffAndKeepsTheSize) {
    ASSERT_EQ(setRegionMode(state, 5, 16, 4), success);
    // With enable 0 the size is neither checked nor stored; 12 by -3 would be refused with the
    // mode on.
    EXPECT_EQ(setRegionMode(state, 0, 12, -3), success);
    EXPECT_EQ(state.region.enabled, 0);
    EXPECT_EQ(state.region.width, 16);
    EXPECT_EQ(state.region.height, 4);
}

TEST(AnchorIsValid, NeedsEightPixelsToTheRightOnTheScreen) {
    TestScreen screen(64, 48);
    struct Case {
        int32_t x, y;
        bool valid;
    };
    const Case cases[] = {{0, 0, true},   {56, 0, true},  {57, 0, false},      {0, 47, true},
                          {0, 48, false}, {-1, 0, false}, {0, -1, false}, {INT32_MIN, 0, false}};
    for (const Case& c : cases) EXPECT_EQ(anchorIsValid(screen.screen(), c.x, c.y), c.valid) << c.x << ", " << c.y;

    // Here width − 8 is -1, and even x = -1 must not pass.
    TestScreen narrow(7, 4);
    for (int x = -1; x < 8; ++x) EXPECT_FALSE(anchorIsValid(narrow.screen(), x, 0)) << x;
}

// At the limits of 32 bits, where x + 8 and width − 8 would wrap if they were not widened.
TEST(AnchorIsValid, HoldsAtTheLimitsOfThirtyTwoBits) {
    struct Case {
        int32_t width, height, x, y;
        bool valid;
    };
    // If 0x7FFFFFF8 + 8 wrapped, it would be negative and seem to fit a width of 64. On a width of
    // INT32_MAX the last valid x is 0x7FFFFFF7.
    const Case cases[] = {
        {64, 48, 0x7FFFFFF8, 0, false},          {64, 48, INT32_MAX, 0, false},
        {64, 48, 0, INT32_MAX, false},           {INT32_MAX, 1, 0x7FFFFFF7, 0, true},
        {INT32_MAX, 1, 0x7FFFFFF8, 0, false},    {INT32_MAX, INT32_MAX, 0, 0x7FFFFFFE, true},
        {INT32_MIN, 48, 0, 0, false},            {INT32_MIN + 7, 48, INT32_MAX, 0, false},
        {8, INT32_MIN, 0, 0, false},             {8, 1, 0, 0, true},
    };
    for (const Case& c : cases) {
        TestScreen screen(8, 1);
        screen.setSize(c.width, c.height);
        EXPECT_EQ(anchorIsValid(screen.screen(), c.x, c.y), c.valid)
            << c.x << ", " << c.y << " on " << c.width << " x " << c.height;
    }
}

TEST(Clip, ToTheScreensEdgesInWholeBlocks) {
    struct Case {
        int32_t screenWidth, screenHeight, x, y, regionWidth, regionHeight;
        int32_t blocks, rows;
    };
    // Blocks are the smaller of region width and screen width − x, divided by 8 and rounded down:
    // 21 − 4 leaves 17 pixels, so 2 blocks. Rows need no rounding: 48 − 5 gives 43.
    const Case cases[] = {
        {20, 48, 4, 0, 32, 1, 2, 1},
        {21, 48, 4, 0, 32, 1, 2, 1},
        {20, 48, 4, 40, 32, 16, 2, 8},
        {64, 48, 8, 5, 0x7FFFFFF8, 0x7FFFFFFF, 7, 43},
        {100, 10, 90, 0, 64, 4, 1, 4},
        {640, 480, 100, 100, 128, 128, 16, 128},
    };
    for (const Case& c : cases) {
        TestScreen screen(c.screenWidth, c.screenHeight);
        const RegionMode region{1, c.regionWidth, c.regionHeight};
        EXPECT_EQ(clipBlocks(region, screen.screen(), c.x), c.blocks) << c.screenWidth << " wide, x " << c.x;
        EXPECT_EQ(clipRows(region, screen.screen(), c.y), c.rows) << c.screenHeight << " high, y " << c.y;
    }
}

}  // namespace
}  // namespace korvan::test
