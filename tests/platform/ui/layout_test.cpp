// Canvas scaling and rectangle layout: anchors, pivots, stretch, scale and rotation, at two
// screen sizes, and the screen <-> local conversions the stick relies on.
#include <cmath>

#include "UiTest.h"
#include "platform/core/Screen.h"

namespace pileup::uitest {
namespace {

void ExpectNear(Vec2 a, Vec2 b, float tol = 0.01f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

TEST(CanvasScale, FollowsTheReferenceResolution) {
    struct Case {
        Vec2 screen;
        ScreenMatchMode mode;
        float match;
        float expected;
    };
    const Case cases[] = {
        {{540, 960}, ScreenMatchMode::Expand, 0.f, 0.5f},
        {{1080, 1920}, ScreenMatchMode::Expand, 0.f, 1.f},
        {{1920, 1080}, ScreenMatchMode::Expand, 0.f, 0.5625f},  // portrait layout fits the height
        {{1080, 1080}, ScreenMatchMode::Shrink, 0.f, 1.f},
        {{1080, 1080}, ScreenMatchMode::MatchWidthOrHeight, 0.f, 1.f},
        {{1080, 1080}, ScreenMatchMode::MatchWidthOrHeight, 1.f, 0.5625f},
        {{1080, 1080}, ScreenMatchMode::MatchWidthOrHeight, 0.5f, 0.75f},  // geometric mean
    };
    for (const Case& c : cases) {
        Canvas canvas;
        canvas.screenMatchMode = c.mode;
        canvas.matchWidthOrHeight = c.match;
        EXPECT_NEAR(canvas.ScaleFactorFor(c.screen), c.expected, 1e-5f) << c.screen.x << "x" << c.screen.y;
    }
    Canvas pixels;
    pixels.scaleMode = CanvasScaleMode::ConstantPixelSize;
    EXPECT_EQ(pixels.ScaleFactorFor(Vec2(540, 960)), 1.f);
}

class LayoutTest : public UiTest {};

TEST_F(LayoutTest, AnchorsAndPivotsAtTwoScreenSizes) {
    Canvas* canvas = MakeCanvas();
    // Top-right corner, pivot on its own top-right, 20 units in from the right and 40 down.
    GameObject* corner = Box(canvas->transform(), "corner", Vec2(-20, -40), Vec2(200, 100));
    auto* rt = corner->GetComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = rt->pivot = Vec2(1, 1);
    // Stretched inside it with a 20-unit inset.
    GameObject* inner = CreateUIObject("inner", &corner->transform());
    auto* irt = inner->GetComponent<RectTransform>();
    irt->Stretch(20.f);
    // Bottom-left of the canvas, pivot bottom-left.
    GameObject* bl = Box(canvas->transform(), "bl", Vec2(10, 10), Vec2(50, 50));
    auto* blrt = bl->GetComponent<RectTransform>();
    blrt->anchorMin = blrt->anchorMax = blrt->pivot = Vec2(0, 0);

    struct Case {
        Vec2 screen;
        float s;  // pixels per unit
    };
    for (Case c : {Case{{540, 960}, 0.5f}, Case{{1080, 1920}, 1.f}}) {
        Input::SetScreenSize(c.screen);
        UIRect r = rt->ScreenRect();
        ExpectNear(r.max, Vec2(c.screen.x - 20 * c.s, c.screen.y - 40 * c.s));
        ExpectNear(r.size(), Vec2(200, 100) * c.s);
        UIRect ir = irt->ScreenRect();
        ExpectNear(ir.min, r.min + Vec2(20 * c.s));
        ExpectNear(ir.size(), Vec2(160, 60) * c.s);
        ExpectNear(blrt->ScreenRect().min, Vec2(10 * c.s));
        // The local rectangle is in canvas units whatever the screen.
        UIRect local = rt->rect();
        ExpectNear(local.min, Vec2(-200, -100));
        ExpectNear(local.max, Vec2(0, 0));
        ExpectNear(irt->rect().size(), Vec2(160, 60));
    }
}

TEST_F(LayoutTest, ScaleAndRotationTurnAboutThePivot) {
    Canvas* canvas = MakeCanvas();
    GameObject* box = Box(canvas->transform(), "box", Vec2(0, 0), Vec2(200, 100));
    auto* rt = box->GetComponent<RectTransform>();
    const Vec2 centre(270, 480);

    box->transform().SetLocalScale(Vec3(2.f, 0.5f, 1.f));
    UIRect r = rt->ScreenRect();
    ExpectNear(r.center(), centre);
    ExpectNear(r.size(), Vec2(200, 25));

    // A quarter turn counter-clockwise: the local +x edge points up on the screen.
    box->transform().SetLocalScale(Vec3(1.f));
    box->transform().SetLocalEulerAngles(Vec3(0, 0, 90));
    ExpectNear(rt->LocalPointToScreen(Vec2(100, 0)), centre + Vec2(0, 50), 0.05f);
    ExpectNear(rt->ScreenRect().size(), Vec2(50, 100), 0.05f);

    // Children inherit the parent's scale.
    box->transform().SetLocalEulerAngles(Vec3(0.f));
    box->transform().SetLocalScale(Vec3(0.5f));
    GameObject* child = Box(box->transform(), "child", Vec2(100, 0), Vec2(20, 20));
    ExpectNear(child->GetComponent<RectTransform>()->ScreenCenter(), centre + Vec2(25, 0));
}

TEST_F(LayoutTest, ScreenPointsRoundTripThroughLocalCoordinates) {
    Canvas* canvas = MakeCanvas();
    GameObject* box = Box(canvas->transform(), "box", Vec2(100, -200), Vec2(300, 300));
    box->transform().SetLocalScale(Vec3(1.5f));
    box->transform().SetLocalEulerAngles(Vec3(0, 0, 30));
    auto* rt = box->GetComponent<RectTransform>();
    for (Vec2 local : {Vec2(0, 0), Vec2(40, -70), Vec2(-150, 150)}) {
        Vec2 back;
        ASSERT_TRUE(rt->ScreenPointToLocal(rt->LocalPointToScreen(local), back));
        ExpectNear(back, local, 0.02f);
    }
    // Not under a canvas: nothing to convert into.
    GameObject* loose = CreateUIObject("loose");
    Vec2 out;
    EXPECT_FALSE(RectTransformUtility::ScreenPointToLocalPointInRectangle(loose->GetComponent<RectTransform>(), Vec2(1, 1), out));
}

TEST_F(LayoutTest, PixelCanvasMakesAnchoredPositionsScreenPixels) {
    // The stick's arrangement: a constant-pixel canvas, a bottom-left anchored parent.
    Canvas* canvas = MakeCanvas();
    canvas->scaleMode = CanvasScaleMode::ConstantPixelSize;
    GameObject* parent = CreateUIObject("parent", &canvas->transform());
    parent->GetComponent<RectTransform>()->Stretch();
    GameObject* stick = Box(parent->transform(), "stick", Vec2(0), Vec2(100, 100));
    auto* rt = stick->GetComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = Vec2(0, 0);
    rt->anchoredPosition = Vec2(540 * 0.5f, 960 / 6.f);
    ExpectNear(rt->ScreenCenter(), Vec2(270, 160));
    Vec2 local;
    ASSERT_TRUE(parent->GetComponent<RectTransform>()->ScreenPointToLocal(Vec2(300, 700), local));
    ExpectNear(local, Vec2(300 - 270, 700 - 480));  // relative to the parent's centre pivot
}

TEST_F(LayoutTest, WorldLabelsFollowTheProjectionAndHideBehindTheCamera) {
    // A flat projection: 10 pixels per unit around the screen centre, z as depth.
    SetWorldToScreen([](const Vec3& w, Vec2 vp) { return Vec3(vp.x * 0.5f + w.x * 10.f, vp.y * 0.5f + w.y * 10.f, w.z); });
    GameObject* car = GameObject::Create("car");
    car->transform().SetPosition(Vec3(5, 0, 10));

    Canvas* canvas = MakeCanvas();
    GameObject* label = Box(canvas->transform(), "label", Vec2(0, 40), Vec2(100, 40));
    auto* follow = label->AddComponent<WorldSpaceLabel>();
    follow->target = car;
    follow->worldOffset = Vec3(0, 2, 0);
    auto* rt = label->GetComponent<RectTransform>();
    ExpectNear(rt->ScreenCenter(), Vec2(270 + 50, 480 + 20 + 20));  // projection + offset of 40 units
    EXPECT_EQ(EventSystem::Get().Raycast(Vec2(320, 520)), label);

    car->transform().SetPosition(Vec3(5, 0, -3));  // behind the camera
    EXPECT_EQ(EventSystem::Get().Raycast(Vec2(320, 520)), nullptr);

    // A world-space canvas centred on its own object (a child of the car).
    car->transform().SetPosition(Vec3(-10, 10, 10));
    GameObject* wc = CreateUIObject("worldCanvas", &car->transform());
    wc->AddComponent<Canvas>()->renderMode = CanvasRenderMode::WorldSpace;
    wc->GetComponent<RectTransform>()->sizeDelta = Vec2(200, 80);
    GameObject* text = Box(wc->transform(), "money", Vec2(0), Vec2(200, 80));
    ExpectNear(text->GetComponent<RectTransform>()->ScreenCenter(), Vec2(170, 580));
    EXPECT_EQ(EventSystem::Get().Raycast(Vec2(170 + 45, 580)), text);
    wc->GetComponent<Canvas>()->SetEnabled(false);
    EXPECT_EQ(EventSystem::Get().Raycast(Vec2(170, 580)), nullptr);
}

}  // namespace
}  // namespace pileup::uitest

namespace pileup::uitest {
namespace {

// The game's screens: 9:16, tall phones, a small phone, a tablet, a landscape window.
struct ScreenCase {
    Vec2 size;
    float expand;   // the reference rule alone
    float minimum;  // with a 1080x1440 minimum canvas
};
const ScreenCase kScreens[] = {
    {{540, 960}, 0.5f, 0.5f},
    {{1080, 1920}, 1.f, 1.f},
    {{1080, 2340}, 1.f, 1.f},
    {{720, 1560}, 0.6666667f, 0.6666667f},
    {{480, 800}, 0.4166667f, 0.4444444f},  // the width decides
    {{1536, 2048}, 1.0666667f, 1.4222223f},
    {{1280, 720}, 0.375f, 0.5f},  // landscape stays readable
};

TEST(CanvasScale, AMinimumCanvasRaisesTheScaleWhereTheReferenceLeavesRoom) {
    for (const ScreenCase& c : kScreens) {
        SCOPED_TRACE(::testing::Message() << c.size.x << "x" << c.size.y);
        Canvas canvas;
        EXPECT_NEAR(canvas.ScaleFactorFor(c.size), c.expand, 1e-5f);
        canvas.minimumSize = Vec2(1080.f, 1440.f);
        const float s = canvas.ScaleFactorFor(c.size);
        EXPECT_NEAR(s, c.minimum, 1e-5f);
        // Never smaller than the reference rule, and the minimum canvas always fits.
        EXPECT_GE(s, c.expand - 1e-6f);
        EXPECT_GE(c.size.x / s, 1080.f - 0.01f);
        EXPECT_GE(c.size.y / s, 1440.f - 0.01f);
    }
}

TEST_F(LayoutTest, ASafeAreaNodeCoversTheSafePartOfItsParent) {
    struct Reset {
        ~Reset() { Screen::SetSafeAreaInsets({}); }
    } reset;
    Canvas* canvas = MakeCanvas();
    GameObject* safe = CreateUIObject("safe", &canvas->transform());
    safe->AddComponent<SafeArea>();
    // A button in the top-right corner of the safe area.
    GameObject* corner = Box(safe->transform(), "corner", Vec2(0, 0), Vec2(100, 100));
    corner->GetComponent<RectTransform>()->Place(Vec2(1, 1), Vec2(0, 0), Vec2(100, 100));
    // A miniature screen in the middle: a safe-area node inside it keeps to it.
    GameObject* tile = Box(canvas->transform(), "tile", Vec2(0, 0), Vec2(400, 400));
    GameObject* tileSafe = CreateUIObject("tileSafe", &tile->transform());
    tileSafe->AddComponent<SafeArea>();

    struct Case {
        Vec2 screen;
        ScreenInsets insets;
    };
    const Case cases[] = {{{1080, 2340}, {0, 34, 0, 132}}, {{1280, 720}, {44, 21, 44, 0}}, {{540, 960}, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.screen.x << "x" << c.screen.y);
        Input::SetScreenSize(c.screen);
        Screen::SetSafeAreaInsets(c.insets);
        const UIRect r = safe->GetComponent<RectTransform>()->ScreenRect();
        ExpectNear(r.min, Vec2(c.insets.left, c.insets.bottom));
        ExpectNear(r.max, c.screen - Vec2(c.insets.right, c.insets.top));
        const float s = canvas->scaleFactor();
        const UIRect b = corner->GetComponent<RectTransform>()->ScreenRect();
        ExpectNear(b.max, r.max);
        ExpectNear(b.size(), Vec2(100.f * s));
        EXPECT_TRUE(corner->GetComponent<RectTransform>()->ContainsScreenPoint(r.max - Vec2(2.f)));
        const UIRect t = tile->GetComponent<RectTransform>()->ScreenRect();
        const UIRect ts = tileSafe->GetComponent<RectTransform>()->ScreenRect();
        ExpectNear(ts.min, t.min);
        ExpectNear(ts.max, t.max);
    }
}

}  // namespace
}  // namespace pileup::uitest
