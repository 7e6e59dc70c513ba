// Slider values and visuals, and the state a button shows.
#include <cmath>

#include "UiTest.h"

namespace pileup::uitest {
namespace {

class WidgetTest : public UiTest {
protected:
    // A 400x40 slider in the canvas centre with a stretched fill area and fill.
    Slider* MakeSlider() {
        Canvas* c = MakeCanvas();
        GameObject* go = Box(c->transform(), "slider", Vec2(0), Vec2(400, 40));
        GameObject* area = CreateUIObject("fillArea", &go->transform());
        area->GetComponent<RectTransform>()->Stretch();
        GameObject* fill = Box(area->transform(), "fill", Vec2(0), Vec2(0));
        auto* s = go->AddComponent<Slider>();
        s->fillRect = fill->GetComponent<RectTransform>();
        s->onValueChanged.Subscribe([this](float v) { changes.push_back(v); });
        return s;
    }
    std::vector<float> changes;
};

TEST_F(WidgetTest, SliderClampsRoundsAndNotifiesOnChange) {
    Slider* s = MakeSlider();
    s->SetMaxValue(10.f);
    struct Case {
        float in;
        bool whole;
        float out;
    };
    const Case cases[] = {
        {4.25f, false, 4.25f}, {-3.f, false, 0.f}, {12.f, false, 10.f}, {NAN, false, 0.f},
        {4.6f, true, 5.f},     {2.5f, true, 2.f},  {3.5f, true, 4.f},   {11.f, true, 10.f},  // halves to even
    };
    for (const Case& c : cases) {
        s->SetWholeNumbers(c.whole);
        s->SetValue(c.in);
        EXPECT_EQ(s->value(), c.out) << c.in << (c.whole ? " whole" : "");
    }
    s->SetWholeNumbers(false);
    changes.clear();
    s->SetValue(7.f);
    s->SetValue(7.f);  // unchanged: no notification
    s->SetValueWithoutNotify(8.f);
    EXPECT_EQ(changes, (std::vector<float>{7.f}));
    s->SetMaxValue(6.f);  // the range shrinks under the value: re-clamped, notified
    EXPECT_EQ(s->value(), 6.f);
    EXPECT_EQ(changes.back(), 6.f);
}

TEST_F(WidgetTest, SliderFillFollowsTheNormalisedValue) {
    Slider* s = MakeSlider();
    // The money bar: max = target * 100 / 75, so the target sits at three quarters.
    s->SetMinValue(0.f);
    s->SetMaxValue(75.f * 100.f / 75.f);
    s->SetValue(75.f);
    EXPECT_FLOAT_EQ(s->normalizedValue(), 0.75f);
    EXPECT_FLOAT_EQ(s->fillRect->anchorMax.x, 0.75f);
    UIRect fill = s->fillRect->ScreenRect();
    EXPECT_NEAR(fill.width(), 200.f * 0.75f, 0.01f);  // 400 units at half a pixel each
    EXPECT_NEAR(fill.min.x, 170.f, 0.01f);
    s->SetValue(500.f);
    EXPECT_FLOAT_EQ(s->fillRect->anchorMax.x, 1.f);
    // An empty range (a target of 0) reads 0 rather than dividing by zero.
    s->SetMaxValue(0.f);
    EXPECT_EQ(s->value(), 0.f);
    EXPECT_EQ(s->normalizedValue(), 0.f);
}

TEST_F(WidgetTest, SliderFollowsTheFinger) {
    Slider* s = MakeSlider();
    s->SetMinValue(-1.f);
    s->SetMaxValue(1.f);
    Down(Vec2(270 + 50, 480));  // a quarter of the half-width right of centre
    EXPECT_NEAR(s->value(), 0.5f, 1e-4f);
    MoveTo(Vec2(270 - 100, 480));  // the left end
    MoveTo(Vec2(0, 480));          // beyond it: clamped
    EXPECT_EQ(s->value(), -1.f);
    Up(Vec2(0, 480));
    s->interactable = false;
    Down(Vec2(270, 480));
    EXPECT_EQ(s->value(), -1.f);
}

TEST_F(WidgetTest, ButtonTintAndPressReflectItsState) {
    Canvas* c = MakeCanvas();
    GameObject* go = Box(c->transform(), "button", Vec2(0), Vec2(200, 200));
    auto* img = go->GetComponent<UIImage>();
    img->color = Vec4(1.f, 0.5f, 0.f, 1.f);
    auto* button = go->AddComponent<Button>();
    EXPECT_EQ(button->targetGraphic(), img);
    EXPECT_EQ(img->DrawColor(), img->color);
    Down(Vec2(270, 480));
    EXPECT_EQ(img->DrawColor(), img->color * button->colors.pressedColor);
    Up(Vec2(270, 480));
    // A non-interactable group above makes it look (and be) disabled.
    auto* group = go->AddComponent<CanvasGroup>();
    group->interactable = false;
    EXPECT_FALSE(button->IsInteractable());
    EXPECT_EQ(img->DrawColor(), img->color * button->colors.disabledColor);
    group->interactable = true;
    button->SetEnabled(false);
    EXPECT_EQ(img->DrawColor(), img->color);  // a disabled button stops tinting
}

}  // namespace
}  // namespace pileup::uitest

namespace pileup::uitest {
namespace {

TEST_F(WidgetTest, ImagesAndGroupsFadeWithTweens) {
    Canvas* c = MakeCanvas();
    GameObject* go = Box(c->transform(), "backdrop", Vec2(0), Vec2(100, 100));
    auto* img = go->GetComponent<UIImage>();
    img->SetAlpha(0.f);
    auto* group = go->AddComponent<CanvasGroup>();
    Tweens::Fade(*img, 0.6f, 0.5f).SetEase(Ease::Linear);
    Tweens::Fade(*group, 0.f, 0.5f).SetEase(Ease::Linear);
    RealSeconds(0.25);
    EXPECT_NEAR(img->alpha(), 0.3f, 0.03f);
    EXPECT_NEAR(group->alpha(), 0.5f, 0.05f);
    RealSeconds(0.5);
    EXPECT_FLOAT_EQ(img->alpha(), 0.6f);
    EXPECT_EQ(group->alpha(), 0.f);
}

}  // namespace
}  // namespace pileup::uitest
