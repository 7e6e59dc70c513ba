/*
 * Checks the easing curves as pure functions of a progress value, and the parsing of curve names.
 * One table of curves feeds both the end-point test and the name round trip, while a second holds
 * worked values for chosen curves. No engine or frames are involved.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/tween/Ease.h"

namespace pileup {
namespace {

// The curves the loops below walk through. A new curve has to be added here by hand to get the
// end-point and naming checks.
constexpr Ease kAll[] = {Ease::Unset,    Ease::Linear,     Ease::InSine,  Ease::OutSine,  Ease::InOutSine,  Ease::InQuad,
                         Ease::OutQuad,  Ease::InOutQuad,  Ease::InCubic, Ease::OutCubic, Ease::InOutCubic, Ease::InQuart,
                         Ease::OutQuart, Ease::InOutQuart, Ease::InBack,  Ease::OutBack,  Ease::InOutBack};

// Tweens rely on exact ends: a value lands on its target, not a rounding error away.
TEST(EaseTest, EveryCurveStartsAtZeroAndEndsAtOneExactly) {
    for (Ease e : kAll) {
        SCOPED_TRACE(EaseName(e));
        EXPECT_EQ(EaseEvaluate(e, 0.f), 0.f);
        EXPECT_EQ(EaseEvaluate(e, 1.f), 1.f);
        // Progress outside 0 to 1 is clamped to the ends, for the back curves as well, so a step
        // past the end cannot overshoot.
        EXPECT_EQ(EaseEvaluate(e, -0.5f), 0.f);
        EXPECT_EQ(EaseEvaluate(e, 1.5f), 1.f);
    }
}

TEST(EaseTest, KnownValues) {
    struct Case {
        Ease ease;
        float t;
        float expected;
    };
    // OutQuad at 0.5 is 1 - 0.5 * 0.5 = 0.75, and Unset gives the same value. InBack at 0.5 is
    // 2.70158 * 0.125 - 1.70158 * 0.25 = -0.0877, and OutBack mirrors it as 1.0877.
    const Case cases[] = {
        {Ease::Linear, 0.25f, 0.25f},   {Ease::OutQuad, 0.5f, 0.75f},          {Ease::Unset, 0.5f, 0.75f},
        {Ease::InOutSine, 0.5f, 0.5f},  {Ease::InOutSine, 0.25f, 0.1464466f},  {Ease::OutQuart, 0.5f, 0.9375f},
        {Ease::InQuart, 0.5f, 0.0625f}, {Ease::OutBack, 0.5f, 1.0876975f},     {Ease::InBack, 0.5f, -0.0876975f},
        {Ease::InOutBack, 0.5f, 0.5f},  {Ease::InOutBack, 0.25f, -0.0996818f}, {Ease::InOutBack, 0.75f, 1.0996818f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(EaseName(c.ease)) + " at " + std::to_string(c.t));
        EXPECT_NEAR(EaseEvaluate(c.ease, c.t), c.expected, 1e-5f);
    }
}

// The standard overshoot peaks about 10% past the end (out-back) and dips as far below the start (in-back).
TEST(EaseTest, BackCurvesOvershootByAboutTenPercent) {
    float peak = 0.f, dip = 0.f;
    // Steps of 0.001 are fine enough for the tolerance: the dip lies near t = 0.42 and the peak
    // near t = 0.58, where the curves are flat.
    for (int i = 0; i <= 1000; ++i) {
        float t = static_cast<float>(i) / 1000.f;
        peak = std::max(peak, EaseEvaluate(Ease::OutBack, t));
        dip = std::min(dip, EaseEvaluate(Ease::InBack, t));
    }
    EXPECT_NEAR(peak, 1.0998f, 1e-3f);
    EXPECT_NEAR(dip, -0.0998f, 1e-3f);
    // A smaller overshoot parameter gives a smaller bump.
    EXPECT_LT(EaseEvaluate(Ease::OutBack, 0.5f, 0.5f), EaseEvaluate(Ease::OutBack, 0.5f));
}

TEST(EaseTest, NamesFromDesignerData) {
    Ease e = Ease::Linear;
    for (const char* name : {"OutBack", "outBack", "out-back", "OUT_BACK", "out back"}) {
        // Reset for each spelling, so that a result left by the previous one cannot pass the
        // check.
        e = Ease::Linear;
        EXPECT_TRUE(ParseEase(name, e)) << name;
        EXPECT_EQ(e, Ease::OutBack) << name;
    }
    for (Ease x : kAll) {
        Ease back = Ease::Linear;
        EXPECT_TRUE(ParseEase(EaseName(x), back));
        EXPECT_EQ(back, x);
    }
    e = Ease::InBack;
    EXPECT_FALSE(ParseEase("bouncy", e));
    EXPECT_FALSE(ParseEase("", e));
    EXPECT_EQ(e, Ease::InBack);  // untouched on failure
}

}  // namespace
}  // namespace pileup
