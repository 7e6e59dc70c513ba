// The money labels' layout over the wrecks: the nearest keeps its place, the others move clear of
// it, every label stays on the screen, and they pop in one after another.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GameUiTest.h"
#include "platform/core/GameObject.h"
#include "platform/tween/Ease.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "ui/GameUI.h"
#include "ui/MoneyLabelLayout.h"
#include "ui/TargetMoneyCounter.h"

namespace pileup {
namespace {

constexpr Vec2 kScreen{540.f, 960.f};
constexpr float kTop = 960.f * 0.86f;
constexpr float kMargin = 8.f;
constexpr Vec2 kHalf{65.f, 26.f};  // a 260x104 label at half scale

bool Apart(Vec2 a, Vec2 ha, Vec2 b, Vec2 hb) {
    return std::abs(a.x - b.x) >= ha.x + hb.x + kMargin - 1e-3f || std::abs(a.y - b.y) >= ha.y + hb.y + kMargin - 1e-3f;
}

void ExpectReadable(const std::vector<LabelBox>& in, const std::vector<Vec2>& out, const std::string& what) {
    ASSERT_EQ(out.size(), in.size()) << what;
    for (size_t i = 0; i < out.size(); ++i) {
        const Vec2 p = out[i], h = in[i].half;
        EXPECT_GE(p.x - h.x, kMargin - 1e-3f) << what << ": label " << i << " off the left";
        EXPECT_LE(p.x + h.x, kScreen.x - kMargin + 1e-3f) << what << ": label " << i << " off the right";
        EXPECT_GE(p.y - h.y, kMargin - 1e-3f) << what << ": label " << i << " off the bottom";
        EXPECT_LE(p.y + h.y, kTop - kMargin + 1e-3f) << what << ": label " << i << " under the counter";
        for (size_t j = 0; j < i; ++j)
            EXPECT_TRUE(Apart(p, h, out[j], in[j].half)) << what << ": labels " << j << " and " << i << " overlap";
    }
}

struct Fixture {
    const char* name;
    std::vector<LabelBox> labels;  // the first listed is the nearest
};

TEST(MoneyLabelLayout, OverlappingAndEdgeLabelsEndApartOnScreenWithTheNearestInPlace) {
    const std::vector<Fixture> fixtures = {
        {"two on one spot", {{{270.f, 400.f}, kHalf, 10.f}, {{270.f, 400.f}, kHalf, 20.f}}},
        {"a pile of six wrecks",
         {{{260.f, 420.f}, kHalf, 8.f},
          {{280.f, 430.f}, kHalf, 12.f},
          {{250.f, 410.f}, kHalf, 15.f},
          {{300.f, 440.f}, kHalf, 18.f},
          {{270.f, 400.f}, kHalf, 22.f},
          {{265.f, 425.f}, kHalf, 30.f}}},
        {"a row along the road",
         {{{200.f, 300.f}, kHalf, 5.f},
          {{240.f, 305.f}, kHalf, 9.f},
          {{280.f, 310.f}, kHalf, 13.f},
          {{320.f, 315.f}, kHalf, 17.f}}},
        {"past every edge",
         {{{270.f, 500.f}, kHalf, 5.f},
          {{-40.f, 500.f}, kHalf, 6.f},
          {{600.f, 480.f}, kHalf, 7.f},
          {{270.f, -30.f}, kHalf, 8.f},
          {{270.f, 990.f}, kHalf, 9.f},
          {{530.f, 5.f}, kHalf, 10.f}}},
        {"crowded into the top corner", {{{520.f, 950.f}, kHalf, 4.f}, {{525.f, 940.f}, kHalf, 6.f}, {{510.f, 955.f}, kHalf, 8.f}}},
    };
    for (const Fixture& f : fixtures) {
        const std::vector<Vec2> out = LayOutLabels(f.labels, kScreen, kTop, kMargin);
        ExpectReadable(f.labels, out, f.name);
        // The nearest keeps its place unless the screen's edge moved it.
        const Vec2 want = f.labels[0].center;
        if (want.x - kHalf.x >= kMargin && want.x + kHalf.x <= kScreen.x - kMargin && want.y - kHalf.y >= kMargin &&
            want.y + kHalf.y <= kTop - kMargin) {
            EXPECT_EQ(out[0], want) << f.name;
        }
    }
}

TEST(MoneyLabelLayout, TheNearestIsPlacedFirstWhateverTheOrderAndOthersMoveOnlyAsFarAsNeeded) {
    // The nearer label is listed second: it keeps its place, the farther one goes beside it.
    const std::vector<LabelBox> in = {{{270.f, 400.f}, kHalf, 30.f}, {{270.f, 405.f}, kHalf, 10.f}};
    const std::vector<Vec2> out = LayOutLabels(in, kScreen, kTop, kMargin);
    EXPECT_EQ(out[1], Vec2(270.f, 405.f));
    EXPECT_NEAR(glm::length(out[0] - in[0].center), 2.f * kHalf.y + kMargin - 5.f, 1e-3f) << "just clear, the short way";
    // A label already clear of the others is not moved at all.
    const std::vector<LabelBox> apart = {{{100.f, 200.f}, kHalf, 3.f}, {{400.f, 600.f}, kHalf, 4.f}};
    const std::vector<Vec2> same = LayOutLabels(apart, kScreen, kTop, kMargin);
    EXPECT_EQ(same[0], apart[0].center);
    EXPECT_EQ(same[1], apart[1].center);
}

TEST(MoneyLabelLayout, MoreLabelsThanTheScreenHoldsStillStayOnItAndCoverAsLittleAsTheyCan) {
    std::vector<LabelBox> in;
    for (int i = 0; i < 60; ++i) in.push_back({{270.f, 400.f}, kHalf, static_cast<float>(i)});
    const std::vector<Vec2> out = LayOutLabels(in, kScreen, kTop, kMargin);
    int overlapping = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_GE(out[i].x - kHalf.x, kMargin - 1e-3f);
        EXPECT_LE(out[i].x + kHalf.x, kScreen.x - kMargin + 1e-3f);
        EXPECT_GE(out[i].y - kHalf.y, kMargin - 1e-3f);
        EXPECT_LE(out[i].y + kHalf.y, kTop - kMargin + 1e-3f);
        for (size_t j = 0; j < i; ++j) overlapping += !Apart(out[i], kHalf, out[j], kHalf);
    }
    // 60 labels of 138x60 with margins fit the 540x826 area about 3 across and 12 down.
    EXPECT_LT(overlapping, 60) << "most still find room of their own";
}

TEST(MoneyLabelLayout, LabelsPopInOneAfterAnotherWithAnOvershoot) {
    const float d = 0.3f, g = 0.07f;
    for (int order : {0, 1, 4}) {
        const double turn = g * order;
        EXPECT_LE(LabelPopScale(turn - 0.01, order, d, g), 0.001f) << order << ": not before its turn";
        EXPECT_GT(LabelPopScale(turn + 0.01, order, d, g), 0.001f) << order;
        float peak = 0.f;
        for (double t = turn; t <= turn + d; t += 0.005) peak = std::max(peak, LabelPopScale(t, order, d, g));
        EXPECT_GT(peak, 1.05f) << order << ": overshoots";
        EXPECT_FLOAT_EQ(LabelPopScale(turn + d, order, d, g), 1.f) << order;
        EXPECT_FLOAT_EQ(LabelPopScale(turn + 5.0, order, d, g), 1.f) << order;
    }
}

// While the counter shows, the labels keep under its bottom edge, from the first frame of its
// opening on; without it they keep under the share of the screen they are given.
class MoneyLabelCounterTest : public gameuitest::GameUiTest {};

TEST_F(MoneyLabelCounterTest, LabelsKeepUnderTheMoneyCounterFromTheMomentItOpens) {
    Input::SetScreenSize(kScreen);
    TargetMoneyCounter* counter = BuildMoneyCounter(&CreateOverlayCanvas("Money Counter Canvas", 5)->transform());
    auto* layout = GameObject::Create("Labels")->AddComponent<MoneyLabelLayout>();
    Frames(1);
    EXPECT_FLOAT_EQ(layout->LabelsTop(kScreen), kScreen.y * layout->topShare);
    counter->StartTargetMoneyCounter(50.f, 100.f, 3.f);
    Frames(2);
    const float opening = layout->LabelsTop(kScreen);
    Seconds(1.2f);
    const auto* panel = counter->moneyCounterParent->gameObject()->GetComponent<RectTransform>();
    const float bottom = panel->ScreenRect().min.y;
    EXPECT_NEAR(opening, bottom, 0.5f);
    EXPECT_NEAR(layout->LabelsTop(kScreen), bottom, 0.5f);
    EXPECT_LT(bottom, kScreen.y * layout->topShare);
    EXPECT_GT(bottom, kScreen.y * 0.5f);
}

}  // namespace
}  // namespace pileup
