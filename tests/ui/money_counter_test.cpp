// The money counter (texts, bar range, one pulse, open and close) and the labels over the cars.
#include <cmath>

#include "GameUiTest.h"
#include "damage/DamageCalculator.h"
#include "flow/RunStates.h"
#include "platform/audio/SoundFx.h"
#include "platform/core/Log.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"
#include "ui/GameUI.h"
#include "ui/TargetMoneyCounter.h"

namespace pileup::gameuitest {
namespace {

class MoneyCounterTest : public GameUiTest {
protected:
    void SetUp() override {
        GameUiTest::SetUp();
        Canvas* c = CreateOverlayCanvas("Counter", 5);
        counter = BuildMoneyCounter(&c->transform());
        Frames(1);
    }
    // Runs the count to its end, noting every text and each pulse start.
    struct Run {
        std::vector<std::string> amounts;
        int pulses = 0;
        float maxBarX = 1.f;
    };
    Run Count(float earned, float target, float duration) {
        Run r;
        counter->StartTargetMoneyCounter(earned, target, duration);
        bool pulsing = false;
        // On past the end: a pulse raised by the last update plays after it.
        for (int i = 0; i < static_cast<int>(duration * 60.f) + 60; ++i) {
            Frames(1);
            const std::string& s = counter->currentEarnedMoney_TXT->text;
            if (r.amounts.empty() || r.amounts.back() != s) r.amounts.push_back(s);
            const float x = counter->sliderParent->localScale().x;
            if (x > 1.f && !pulsing) ++r.pulses;
            pulsing = x > 1.f;
            r.maxBarX = std::max(r.maxBarX, x);
        }
        return r;
    }
    Slider& Bar() { return *counter->targetMoneySlider; }

    TargetMoneyCounter* counter = nullptr;
};

TEST_F(MoneyCounterTest, HiddenAtScaleZeroUntilStarted) {
    EXPECT_EQ(counter->moneyCounterParent->localScale(), Vec3(0.f));
    EXPECT_EQ(counter->defaultScale, Vec3(1.f));
    EXPECT_TRUE(counter->gameObject()->activeSelf());
    EXPECT_EQ(TargetMoneyCounter::instance.get(), counter);
}

TEST_F(MoneyCounterTest, CountsUpWithTextsAndBarRange) {
    Run r = Count(30.f, 75.f, 2.f);
    EXPECT_TRUE(Log::Contains("Money Counter"));
    EXPECT_EQ(counter->targetMoney_TXT->text, "Target - $75");
    EXPECT_EQ(Bar().minValue(), 0.f);
    EXPECT_FLOAT_EQ(Bar().maxValue(), 100.f);  // the target at three quarters
    EXPECT_EQ(r.amounts.back(), "$30");
    EXPECT_FLOAT_EQ(Bar().value(), 30.f);
    for (size_t i = 1; i < r.amounts.size(); ++i)  // whole dollars, counting up
        EXPECT_LT(std::stoi(r.amounts[i - 1].substr(1)), std::stoi(r.amounts[i].substr(1)));
    EXPECT_EQ(r.pulses, 0);
}

// While it counts the counter ticks, no faster than tickInterval and higher as the sum nears the
// target; reaching the target pays off once, and a count that falls short has no payoff.
TEST_F(MoneyCounterTest, TicksRiseWhileCountingAndTheTargetPaysOff) {
    struct Case {
        float earned, target;
        int payoffs;
    };
    for (const Case c : {Case{150.f, 75.f, 1}, Case{30.f, 75.f, 0}}) {
        SCOPED_TRACE(c.earned);
        SoundFx::ClearRecent();
        Count(c.earned, c.target, 2.f);
        std::vector<float> ticks;
        int payoffs = 0;
        for (const auto& p : SoundFx::Recent()) {
            if (p.name == "tick") ticks.push_back(p.pitch);
            payoffs += p.name == "payoff";
        }
        EXPECT_EQ(payoffs, c.payoffs);
        ASSERT_GE(ticks.size(), 8u);
        EXPECT_LE(ticks.size(), static_cast<size_t>(2.f / counter->tickInterval) + 2);
        for (size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i], ticks[i - 1]);
        EXPECT_GT(ticks.back(), ticks.front() + 0.3f);
    }
}

TEST_F(MoneyCounterTest, PulseAndBarAtTheEdgeCases) {
    struct Case {
        float earned, target;
        int pulses;
        const char* lastText;
        float barNormalized;
    };
    const Case cases[] = {
        {0.f, 50.f, 0, "$0", 0.f},                                 // nothing earned: empty bar, no pulse
        {60.f, 60.f, 1, "$60", 0.75f},                             // exactly the target: one pulse, bar at three quarters
        {120.f, 60.f, 1, "$120", 1.f},                             // twice the target: full from 4/3 on, one pulse
        {25.f, 0.f, 1, "$25", 0.f},                                // target 0: the first update pulses; the bar has no range
        {99.9f, 200.f, 0, "$99", 99.9f / (200.f * 100.f / 75.f)},  // truncated, not rounded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "earned " << c.earned << " target " << c.target);
        Run r = Count(c.earned, c.target, 1.f);
        EXPECT_EQ(r.pulses, c.pulses);
        EXPECT_EQ(r.amounts.back(), c.lastText);
        EXPECT_NEAR(Bar().normalizedValue(), c.barNormalized, 1e-4f);
        if (c.pulses) {
            EXPECT_NEAR(r.maxBarX, counter->yoyoScale, 0.02f);
        }
        EXPECT_EQ(counter->sliderParent->localScale().x, 1.f);  // back to exactly 1
    }
}

TEST_F(MoneyCounterTest, OpensDuringTheCountAndClosesASecondAfterIt) {
    bool callerSawClosing = false;
    Tween t = counter->StartTargetMoneyCounter(10.f, 20.f, 2.f);
    t.OnComplete([&] { callerSawClosing = Tweens::IsTweening(*counter->moneyCounterParent); });
    Seconds(1.f);
    EXPECT_NEAR(counter->moneyCounterParent->localScale().x, 1.f, 1e-4f);  // open after 1 s
    Seconds(1.f);
    EXPECT_TRUE(callerSawClosing) << "the counter's own closing step runs first";
    EXPECT_TRUE(counter->gameObject()->activeSelf());
    Seconds(1.05f);
    EXPECT_FALSE(counter->gameObject()->activeSelf());
    EXPECT_EQ(counter->moneyCounterParent->localScale(), Vec3(0.f));
}

class EarnedMoneyLabelTest : public GameUiTest {};

TEST_F(EarnedMoneyLabelTest, HiddenUntilTheChannelThenShowsTheCarsMoney) {
    GameObject* civilian = GameObject::Create("civilian");
    auto* calc = civilian->AddComponent<DamageCalculator>();
    calc->damageCounter = 42.f;
    EarnedMoneyLabelController* civ = AddEarnedMoneyLabel(civilian);
    EarnedMoneyLabelController* player = AddEarnedMoneyLabel(GameObject::Create("player"));
    Frames(1);
    EXPECT_FALSE(civ->earnedMoneyCanvas->enabled());
    EXPECT_FALSE(player->earnedMoneyCanvas->enabled());

    EarnFeedbackState::OnShowEarnedMoneyLabel.Raise();
    EXPECT_TRUE(civ->earnedMoneyCanvas->enabled());
    EXPECT_EQ(civ->earnedMoneyText->text, "$" + std::to_string(calc->EarnedMoney()));
    EXPECT_EQ(player->earnedMoneyText->text, "You");
    // Taken once: later damage does not change the label.
    const std::string shown = civ->earnedMoneyText->text;
    calc->damageCounter = 1000.f;
    Frames(2);
    EXPECT_EQ(civ->earnedMoneyText->text, shown);
}

}  // namespace
}  // namespace pileup::gameuitest
