// A fresh library state, started on a processor of the test's choosing.
#pragma once

#include <gtest/gtest.h>

#include "frame/startup.h"
#include "support/fake_processor.h"
#include "support/test_kernels.h"
#include "support/test_screen.h"

namespace korvan::test {

class CoreTest : public ::testing::Test {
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
