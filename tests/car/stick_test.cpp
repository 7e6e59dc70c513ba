// The invisible full-screen stick: the touch flag, horizontal drags, opacity and rest position.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "car/CarActions.h"
#include "car/CustomStick.h"
#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/InputAction.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UISystem.h"

namespace pileup {
namespace {

class StickTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        InstallUI();
        Input::SetScreenSize(Vec2(540.f, 960.f));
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
    float Alpha() const { return rig.stick->GetComponent<UIImage>()->alpha(); }

    DrivingStick rig;
    std::unique_ptr<InputAction> joystick;
};

TEST_F(StickTest, RestsTransparentAtTheLowerMiddleWithAScreenWideHitArea) {
    EXPECT_EQ(Drawn(), Vec2(270.f, 160.f));
    EXPECT_TRUE(rig.stick->isTransparent);
    EXPECT_EQ(Alpha(), 0.f);
    EXPECT_FALSE(CarActions::isTouchingScreen);
    EXPECT_EQ(Value(), Vec2(0.f));
}

TEST_F(StickTest, APressAnywhereSetsTheTouchFlagAndALiftClearsIt) {
    for (Vec2 p : {Vec2(2.f, 958.f), Vec2(538.f, 2.f), Vec2(270.f, 160.f), Vec2(500.f, 600.f)}) {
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
    EXPECT_EQ(Drawn(), Vec2(270.f, 160.f));
    EXPECT_EQ(rig.stick->m_StartPos, Vec3(270.f, 160.f, 0.f));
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

}  // namespace
}  // namespace pileup
