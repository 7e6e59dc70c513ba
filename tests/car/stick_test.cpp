// The invisible full-screen stick: the touch flag, horizontal drags, opacity and rest position,
// on every screen size and across resizes. The fixture's screen is the 1080x1920 reference, where
// a stick unit is a pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "TestSupport.h"
#include "car/CarActions.h"
#include "car/CustomStick.h"
#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/InputAction.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UISystem.h"
#include "ui/GameUI.h"

namespace pileup {
namespace {

class StickTest : public testing::EngineTest {
protected:
    void SetUp() override { Build(Vec2(1080.f, 1920.f)); }
    // A fresh engine with the stick built on a screen of this size.
    void Build(Vec2 screen) {
        joystick.reset();
        EngineTest::SetUp();
        InstallUI();
        Input::SetScreenSize(screen);
        rig = BuildDrivingStick();
        joystick = std::make_unique<InputAction>("joystick");
        joystick->AddBinding(rig.stick->controlPath());
        joystick->Enable();
        Frames(1);
    }
    void TearDown() override {
        joystick.reset();
        EngineTest::TearDown();
    }
    static void Press(Vec2 p) {
        Input::PointerDown(0, p);
        Engine::Get().Frame();
    }
    static void MoveTo(Vec2 p) {
        Input::PointerMove(0, p);
        Engine::Get().Frame();
    }
    static void Release(Vec2 p) {
        Input::PointerUp(0, p);
        Engine::Get().Frame();
    }
    Vec2 Value() const { return joystick->ReadValue<Vec2>(); }
    Vec2 Drawn() const { return rig.stick->GetComponent<RectTransform>()->anchoredPosition; }
    UIRect DrawnOnScreen() const { return rig.stick->GetComponent<RectTransform>()->ScreenRect(); }
    float StickScale() const { return rig.stick->GetComponent<RectTransform>()->rootCanvas()->scaleFactor(); }
    float Alpha() const { return rig.stick->GetComponent<UIImage>()->alpha(); }

    DrivingStick rig;
    std::unique_ptr<InputAction> joystick;
};

TEST_F(StickTest, RestsTransparentAtTheLowerMiddleWithAScreenWideHitArea) {
    EXPECT_EQ(Drawn(), Vec2(540.f, 320.f));
    EXPECT_TRUE(rig.stick->isTransparent);
    EXPECT_EQ(Alpha(), 0.f);
    EXPECT_FALSE(CarActions::isTouchingScreen);
    EXPECT_EQ(Value(), Vec2(0.f));
}

TEST_F(StickTest, APressAnywhereSetsTheTouchFlagAndALiftClearsIt) {
    for (Vec2 p : {Vec2(2.f, 1918.f), Vec2(1078.f, 2.f), Vec2(540.f, 320.f), Vec2(1000.f, 1200.f)}) {
        SCOPED_TRACE(::testing::Message() << p.x << "," << p.y);
        Press(p);
        EXPECT_TRUE(CarActions::isTouchingScreen);
        Release(p);
        EXPECT_FALSE(CarActions::isTouchingScreen);
    }
}

TEST_F(StickTest, SidewaysDragsGiveTheClampedValueAndThePictureFollowsUnclamped) {
    struct Case {
        float dx, value;
    } cases[] = {{25.f, 0.5f}, {50.f, 1.f}, {80.f, 1.f}, {-25.f, -0.5f}, {-80.f, -1.f}};
    const Vec2 press(300.f, 400.f);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "dx " << c.dx);
        Press(press);
        MoveTo(press + Vec2(c.dx, 0.f));
        EXPECT_FLOAT_EQ(Value().x, c.value);
        EXPECT_EQ(Value().y, 0.f);
        EXPECT_FLOAT_EQ(Drawn().x, press.x + c.dx);  // the whole drag, past the movement range
        EXPECT_FLOAT_EQ(Drawn().y, press.y);
        Release(press + Vec2(c.dx, 0.f));
        EXPECT_EQ(Value(), Vec2(0.f));
    }
}

TEST_F(StickTest, ADragBackAndForthTracksTheFingerFromThePress) {
    const Vec2 press(100.f, 700.f);
    Press(press);
    MoveTo(press + Vec2(-80.f, 0.f));
    EXPECT_FLOAT_EQ(Value().x, -1.f);
    EXPECT_FLOAT_EQ(Drawn().x, 20.f);
    MoveTo(press + Vec2(25.f, 40.f));
    EXPECT_FLOAT_EQ(Value().x, 0.5f);
    EXPECT_FLOAT_EQ(Drawn().x, 125.f);
    EXPECT_FLOAT_EQ(Drawn().y, 700.f);
}

TEST_F(StickTest, VerticalOnlyDragSendsZeroAndKeepsTheLandingHeight) {
    const Vec2 press(270.f, 500.f);
    Press(press);
    MoveTo(Vec2(270.f, 700.f));
    MoveTo(Vec2(270.f, 300.f));
    EXPECT_EQ(Value(), Vec2(0.f));
    EXPECT_EQ(Drawn(), press);
    EXPECT_TRUE(CarActions::isTouchingScreen);
}

TEST_F(StickTest, FirstDragMakesItThirtyPercentOpaqueAndReleaseRestoresRest) {
    const Vec2 press(400.f, 800.f);
    Press(press);
    EXPECT_EQ(Alpha(), 0.f);  // a press alone does not show it
    MoveTo(press + Vec2(30.f, 0.f));
    EXPECT_FLOAT_EQ(Alpha(), 0.3f);
    EXPECT_FALSE(rig.stick->isTransparent);
    MoveTo(press + Vec2(45.f, 0.f));
    EXPECT_FLOAT_EQ(Alpha(), 0.3f);
    Release(press + Vec2(45.f, 0.f));
    EXPECT_EQ(Alpha(), 0.f);
    EXPECT_TRUE(rig.stick->isTransparent);
    EXPECT_EQ(Drawn(), Vec2(540.f, 320.f));
    EXPECT_EQ(rig.stick->m_StartPos, Vec3(540.f, 320.f, 0.f));
    // The next touch starts from where its finger lands, transparent again until it drags.
    Press(Vec2(50.f, 50.f));
    EXPECT_EQ(rig.stick->m_StartPos, Vec3(50.f, 50.f, 0.f));
    EXPECT_EQ(Alpha(), 0.f);
}

TEST_F(StickTest, DisablingThePositionerStopsItsTouchActions) {
    rig.positioner->SetEnabled(false);
    EXPECT_FALSE(rig.positioner->firstTouch->enabled());
    EXPECT_FALSE(rig.positioner->endTouch->enabled());
    EXPECT_FALSE(rig.positioner->touchScreenPos->enabled());
    Press(Vec2(50.f, 50.f));
    EXPECT_TRUE(CarActions::isTouchingScreen);  // the stick itself still takes the press
    EXPECT_EQ(rig.stick->m_StartPos, Vec3(0.f));
    rig.positioner->SetEnabled(true);
    EXPECT_TRUE(rig.positioner->firstTouch->enabled());
}

// The screens the game is checked on: phones of every shape, a small one, a tablet, a landscape
// window.
const Vec2 kScreens[] = {{540.f, 960.f}, {1080.f, 1920.f}, {1080.f, 2340.f}, {720.f, 1560.f},
                         {480.f, 800.f}, {1536.f, 2048.f}, {1280.f, 720.f}};

// Points all over a screen: the corners and edge middles one pixel in, and the centre.
std::vector<Vec2> AllOver(Vec2 s) {
    std::vector<Vec2> out;
    for (float fx : {0.f, 0.5f, 1.f})
        for (float fy : {0.f, 0.5f, 1.f}) out.push_back(Vec2(1.f + fx * (s.x - 2.f), 1.f + fy * (s.y - 2.f)));
    return out;
}

TEST_F(StickTest, TheSameFingerMovementSteersTheSameOnEveryScreen) {
    for (Vec2 size : kScreens) {
        SCOPED_TRACE(::testing::Message() << size.x << "x" << size.y);
        Build(size);
        // The stick's units are the UI's: its canvas scales exactly as the game's canvases do.
        const float s = CreateOverlayCanvas("Probe", 0)->ScaleFactorFor(size);
        EXPECT_FLOAT_EQ(StickScale(), s);
        EXPECT_NEAR(DrawnOnScreen().width(), 160.f * s, 1e-3f);  // the finger marker
        const Vec2 press(size.x * 0.5f, size.y * 0.5f);
        Press(press);
        EXPECT_TRUE(CarActions::isTouchingScreen);
        MoveTo(press + Vec2(25.f * s, 0.f));
        EXPECT_NEAR(Value().x, 0.5f, 1e-5f);
        MoveTo(press + Vec2(-50.f * s, 0.f));
        EXPECT_NEAR(Value().x, -1.f, 1e-5f);
        EXPECT_NEAR(DrawnOnScreen().center().x, press.x - 50.f * s, 1e-2f);  // under the finger
        Release(press);
        // On phones at least as tall as 9:16, full steer is the same share of the width.
        if (size.x / size.y <= 9.f / 16.f + 1e-4f) {
            EXPECT_NEAR(50.f * s / size.x, 50.f / 1080.f, 1e-6f);
        }
    }
}

TEST_F(StickTest, AfterAResizeAPressAnywhereOnTheNewScreenStartsADrive) {
    struct Case {
        Vec2 from, to;
    } cases[] = {{{540.f, 960.f}, {1536.f, 2048.f}},
                 {{1536.f, 2048.f}, {540.f, 960.f}},
                 {{540.f, 960.f}, {1280.f, 720.f}},
                 {{1280.f, 720.f}, {480.f, 800.f}},
                 {{720.f, 1560.f}, {1080.f, 2340.f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from.x << "x" << c.from.y << " -> " << c.to.x << "x" << c.to.y);
        Build(c.from);
        Input::SetScreenSize(c.to);  // the press comes in the same frame as the new size
        std::vector<Vec2> points = AllOver(c.to);
        points.push_back(Vec2(std::min(1400.f, c.to.x - 1.f), std::min(700.f, c.to.y - 1.f)));
        for (Vec2 p : points) {
            SCOPED_TRACE(::testing::Message() << "press at " << p.x << "," << p.y);
            Press(p);
            EXPECT_TRUE(CarActions::isTouchingScreen);
            Release(p);
            EXPECT_FALSE(CarActions::isTouchingScreen);
        }
        // At rest it sits at the middle of the new screen, a sixth of the way up.
        const UIRect drawn = DrawnOnScreen();
        EXPECT_NEAR(drawn.center().x, c.to.x * 0.5f, 1e-2f);
        EXPECT_NEAR(drawn.center().y, c.to.y / 6.f, 1e-2f);
    }
}

TEST_F(StickTest, AResizeMidDragKeepsTheSteeringAndPutsTheMarkerUnderTheFinger) {
    struct Case {
        Vec2 from, to;
    } cases[] = {{{540.f, 960.f}, {1536.f, 2048.f}}, {{1536.f, 2048.f}, {540.f, 960.f}}, {{1080.f, 2340.f}, {1280.f, 720.f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from.x << "x" << c.from.y << " -> " << c.to.x << "x" << c.to.y);
        Build(c.from);
        const float s0 = StickScale();
        const Vec2 press(c.from.x * 0.25f, c.from.y * 0.6f);
        Press(press);
        const Vec2 finger = press + Vec2(20.f * s0, 0.f);
        MoveTo(finger);
        ASSERT_NEAR(Value().x, 0.4f, 1e-5f);
        // The window changes under the held finger.
        Input::SetScreenSize(c.to);
        const float s1 = StickScale();
        EXPECT_NEAR(Value().x, 0.4f, 1e-5f);  // nothing steers by itself
        EXPECT_NEAR(DrawnOnScreen().center().x, finger.x, 0.05f);
        EXPECT_NEAR(DrawnOnScreen().center().y, c.to.y * 0.6f, 0.05f);  // the landing height keeps its place
        Engine::Get().Frame();
        // From there the drag carries on in the new screen's units.
        MoveTo(finger + Vec2(5.f * s1, 0.f));
        EXPECT_NEAR(Value().x, 0.5f, 1e-4f);
        EXPECT_NEAR(DrawnOnScreen().center().x, finger.x + 5.f * s1, 0.05f);
        Release(finger);
    }
}

}  // namespace
}  // namespace pileup
