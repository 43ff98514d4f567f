/*
 * Checks how screens are registered in a small table and looked up again. The low three bits of a
 * screen's id choose its entry, which keeps a pointer to the screen and the anchor it had at that
 * moment. A later registration replaces the entry or, when refused, frees it, and slotIsUsable
 * combines the entry with the screen's present state.
 */
#include <gtest/gtest.h>

#include "slots/slot_table.h"
#include "support/core_fixture.h"

namespace korvan::test {
namespace {

using SlotTableTest = CoreTest;

TEST_F(SlotTableTest, RegistersInTheSlotOfTheLowThreeBitsOfTheId) {
    TestScreen screen(16, 2);
    screen.setId(11);
    screen.moveTo(16, 8);
    ASSERT_EQ(registerScreen(state, screen.screen()), success);
    const ScreenSlot& slot = state.slots.slots[3];
    // A used slot holds -1 and a free one 0.
    EXPECT_EQ(slot.inUse, -1);
    EXPECT_EQ(slot.screen, screen.screen());
    EXPECT_EQ(slot.anchorX, 16);
    EXPECT_EQ(slot.anchorY, 8);

    // The anchor stays where the screen was at registration until it is registered again.
    screen.moveTo(0, 0);
    EXPECT_EQ(slot.anchorX, 16);
    ASSERT_EQ(registerScreen(state, screen.screen()), success);
    EXPECT_EQ(slot.anchorX, 0);
    EXPECT_EQ(slot.anchorY, 0);
    EXPECT_TRUE(screen.recordIntact());
}

TEST_F(SlotTableTest, IdsEightApartShareASlotAndTheLaterWins) {
    TestScreen a(8, 1), b(8, 1);
    a.setId(-6);  // -6 AND 7 is 2
    b.setId(10);
    ASSERT_EQ(registerScreen(state, a.screen()), success);
    ASSERT_EQ(registerScreen(state, b.screen()), success);
    EXPECT_EQ(state.slots.slots[2].screen, b.screen());
}

TEST_F(SlotTableTest, ARefusedRegistrationFreesTheSlot) {
    TestScreen screen(8, 1), palette(8, 1);
    screen.setId(2);
    palette.setId(2);
    palette.setPalette(1);
    ASSERT_EQ(registerScreen(state, screen.screen()), success);
    // The id alone picks the entry to free, so a refused screen can push out a different one that
    // was registered there.
    EXPECT_EQ(registerScreen(state, palette.screen()), refused);
    EXPECT_EQ(state.slots.slots[2].inUse, 0);
    // Only the flag is cleared; the rest of the entry is left as it was.
    EXPECT_EQ(state.slots.slots[2].screen, screen.screen());
    int32_t slot = 2;
    EXPECT_FALSE(slotIsUsable(state, slot));
}

TEST_F(SlotTableTest, ANullScreenIsRefusedAndFreesNothing) {
    TestScreen screen(8, 1);
    ASSERT_EQ(registerScreen(state, screen.screen()), success);
    const SlotTable before = state.slots;
    // Without a screen there is no id to choose a slot by, so the whole table must stay as it was.
    EXPECT_EQ(registerScreen(state, nullptr), refused);
    for (int i = 0; i < slotCount; ++i) {
        EXPECT_EQ(state.slots.slots[i].inUse, before.slots[i].inUse);
        EXPECT_EQ(state.slots.slots[i].screen, before.slots[i].screen);
    }
}

TEST_F(SlotTableTest, WithoutMmxEveryRegistrationIsRefusedAndFreesItsSlot) {
    TestScreen screen(8, 1);
    screen.setId(5);
    ASSERT_EQ(registerScreen(state, screen.screen()), success);
    // The flag is read at registration, so clearing it now refuses the same screen that was
    // accepted just before.
    state.cpu.mmxPresent = 0;
    EXPECT_EQ(registerScreen(state, screen.screen()), refused);
    EXPECT_EQ(state.slots.slots[5].inUse, 0);
}

TEST_F(SlotTableTest, SlotArgumentsAreReducedToTheirLowThreeBits) {
    TestScreen screen(8, 1);
    screen.setId(7);
    ASSERT_EQ(registerScreen(state, screen.screen()), success);
    struct Case {
        int32_t argument, slot;
        bool usable;
    };
    // Both -1 and 15 have their low three bits set and so mean slot 7; INT32_MIN has them clear
    // and means slot 0. The reduced number is written back to the argument even when the slot is
    // not usable.
    const Case cases[] = {{7, 7, true}, {-1, 7, true}, {15, 7, true}, {INT32_MIN, 0, false}, {9, 1, false}};
    for (const Case& c : cases) {
        int32_t argument = c.argument;
        EXPECT_EQ(slotIsUsable(state, argument), c.usable) << c.argument;
        EXPECT_EQ(argument, c.slot) << c.argument;
    }
}

TEST_F(SlotTableTest, ASlotFollowsItsScreensPaletteModeAtEachLookup) {
    TestScreen screen(8, 1);
    screen.setId(4);
    ASSERT_EQ(registerScreen(state, screen.screen()), success);
    int32_t slot = 4;
    // The entry points at the screen's own record, so a palette change shows without a new
    // registration. For the same reason the record must outlive its use through the slot.
    screen.setPalette(1);
    EXPECT_FALSE(slotIsUsable(state, slot));
    screen.setPalette(0);
    EXPECT_TRUE(slotIsUsable(state, slot));
}

}  // namespace
}  // namespace korvan::test
