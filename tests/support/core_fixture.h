// A fresh library state, started on a processor of the test's choosing.
#pragma once

#include <gtest/gtest.h>

#include "frame/startup.h"
#include "slots/slot_table.h"
#include "support/fake_processor.h"
#include "support/test_kernels.h"
#include "support/test_screen.h"
#include "traversal/region.h"

namespace korvan::test {

class CoreTest : public ::testing::Test {
public:
    // Registers a screen with the given id while it stands at (x, y).
    void registerAt(TestScreen& screen, int32_t id, int32_t x = 0, int32_t y = 0) {
        screen.setId(id);
        screen.moveTo(x, y);
        ASSERT_EQ(registerScreen(state, screen.screen()), success);
    }

    // Turns region mode on with a rectangle of this size.
    void region(int32_t width, int32_t height) { ASSERT_EQ(setRegionMode(state, 1, width, height), success); }

protected:
    void SetUp() override {
        startUp(state, processor);
        kernelCalls().clear();
    }

    // Starts the state again as on a load, on another processor.
    void restartOn(const FakeProcessor& other) {
        processor = other;
        state = KorvanState{};
        startUp(state, processor);
    }

    FakeProcessor processor;
    KorvanState state{};
};

}  // namespace korvan::test
