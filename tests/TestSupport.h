#pragma once
// Shared by every test folder: a fresh engine per test on the simulated clock (1/60 s frames).
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"

namespace pileup::testing {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Get().ResetForTests();
        Log::SetEcho(false);
        Log::Clear();
    }
    void TearDown() override { Engine::Get().ResetForTests(); }
    static void Frames(int n) { Engine::Get().RunFrames(n); }
    // Runs frames until `seconds` of real (simulated) time have passed.
    static void RealSeconds(double seconds) {
        double end = Time::unscaledTimeAsDouble() + seconds - 1e-9;
        while (Time::unscaledTimeAsDouble() < end) Engine::Get().Frame();
    }
};

}  // namespace pileup::testing
