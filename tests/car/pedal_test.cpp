// The pedal path: keys, pedal buttons and the steering slider into events and the shared
// steering value; and the pedal-driven car components on a real physics body.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "TestSupport.h"
#include "car/PedalPathMovement.h"
#include "car/PlayerInputController.h"
#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/UISystem.h"

namespace pileup {
namespace {

// Bitwise equality: the pedal path's neutral is exactly the engine's epsilon, never 0.
bool IsEpsilon(float v) { return std::memcmp(&v, &math::kEpsilon, sizeof v) == 0; }

// Fixture that records every value the two pedal events raise, in order. Tests compare the whole
// sequence, so a repeated, missing or misplaced event shows up as well as a wrong value.
class PedalTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        InstallUI();
        Input::SetScreenSize(Vec2(540.f, 960.f));
        World::Get().BeginBatch();
        input = GameObject::Create("Input")->AddComponent<PlayerInputController>();
        World::Get().EndBatch();
        // Subscribing dereferences both event objects, so it waits until the batch is closed and
        // the controller has them. The lambdas hold this fixture's address and write to its
        // vectors, so the fixture must outlive any raise.
        input->gasPedalEventObject->Subscribe([this](bool v) { gas.push_back(v); });
        input->brakePedalEventObject->Subscribe([this](bool v) { brake.push_back(v); });
    }
    // Sets one key and runs a whole frame, so consecutive calls are seen as separate changes. The
    // function's name hides the enum inside the class, hence pileup::Key for the parameter;
    // Key::UpArrow still compiles because lookup before :: ignores functions.
    static void Key(pileup::Key k, bool down) {
        Input::SetKey(k, down);
        Engine::Get().Frame();
    }
    // A pixel-unit canvas for the pedal widgets.
    static GameObject* PixelCanvas() {
        GameObject* c = CreateUIObject("Canvas");
        auto* canvas = c->AddComponent<Canvas>();
        canvas->scaleMode = CanvasScaleMode::ConstantPixelSize;
        return c;
    }
    // Position and size are pixels thanks to the canvas mode, so tests can reuse the same numbers
    // for pointer positions.
    static GameObject* Widget(GameObject* canvas, const char* name, Vec2 pos, Vec2 size) {
        GameObject* w = CreateUIObject(name, &canvas->transform());
        w->GetComponent<RectTransform>()->Place(Vec2(0.f), pos, size);
        w->AddComponent<UIImage>();
        return w;
    }

    PlayerInputController* input = nullptr;
    std::vector<bool> gas, brake;
};

TEST_F(PedalTest, ArrowKeySteeringIsEpsilonWhenNeutralOrBothHeld) {
    input->isControlOnSlider = false;
    struct Case {
        bool left, right;
        float expected;
    } cases[] = {{false, false, math::kEpsilon}, {true, true, math::kEpsilon}, {false, true, 1.f}, {true, false, -1.f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "left " << c.left << " right " << c.right);
        // Both keys are written for each case, so none inherits a held key from the case before; a
        // single frame then sees the pair together.
        Input::SetKey(Key::LeftArrow, c.left);
        Input::SetKey(Key::RightArrow, c.right);
        Frames(1);
        // Where denormals are treated as zero, a plain == would accept 0 as epsilon, so the
        // neutral cases go through the bitwise check. 1 and -1 can be compared directly.
        if (c.expected == math::kEpsilon) {
            EXPECT_TRUE(IsEpsilon(PlayerInputController::steeringValue)) << PlayerInputController::steeringValue;
            EXPECT_GT(PlayerInputController::steeringValue, 0.f);  // a flushed denormal would read 0
        } else {
            EXPECT_EQ(PlayerInputController::steeringValue, c.expected);
        }
    }
}

TEST_F(PedalTest, UpAndDownArrowsRaiseThePedalEventsOnPressAndRelease) {
    Key(Key::UpArrow, true);
    Frames(3);  // held: nothing more
    Key(Key::DownArrow, true);
    // Gas is let go while the brake is still held, which shows that the two pedals report
    // independently.
    Key(Key::UpArrow, false);
    Key(Key::DownArrow, false);
    EXPECT_EQ(gas, (std::vector<bool>{true, false}));
    EXPECT_EQ(brake, (std::vector<bool>{true, false}));
    input->gasPedalEventObject.reset();  // a missing event object is skipped
    input->GasPedalButton(true);
    Key(Key::UpArrow, true);
    // Still the two entries from before the reset: neither the direct call nor the key press
    // reached the recorder.
    EXPECT_EQ(gas.size(), 2u);
}

TEST_F(PedalTest, EscapeLoadsTheLoaderSceneAndTheControllerSurvives) {
    int loaderBuilds = 0;
    // The scene's builder makes a second controller, so loading it puts the original and a copy
    // side by side. It captures the counter by reference and must run before the test returns.
    SceneManager::Register(1, "loader", [&] {
        ++loaderBuilds;
        World::Get().BeginBatch();
        GameObject::Create("Input copy")->AddComponent<PlayerInputController>();
        World::Get().EndBatch();
    });
    Key(Key::Escape, true);
    EXPECT_EQ(loaderBuilds, 1);
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex, 1);
    // Gives the copy one more frame to go before the survivors are counted.
    Frames(1);
    EXPECT_EQ(PlayerInputController::inputController.get(), input);
    EXPECT_EQ(FindObjectsOfType<PlayerInputController>().size(), 1u);  // the copy removed itself
}

TEST_F(PedalTest, PedalButtonsPressWhileAFingerIsOnThem) {
    World::Get().BeginBatch();
    GameObject* canvas = PixelCanvas();
    Widget(canvas, "Gas", Vec2(400, 100), Vec2(100, 100))->AddComponent<GasButton>();
    Widget(canvas, "Brake", Vec2(100, 100), Vec2(100, 100))->AddComponent<BrakeButton>();
    World::Get().EndBatch();
    Frames(1);
    Input::PointerDown(0, Vec2(400, 100));
    Frames(1);
    EXPECT_EQ(gas, (std::vector<bool>{true}));
    // x 250 is 150 px from both widgets' positions and each is 100 px wide, so the finger is over
    // neither: gas is released and the brake stays unpressed.
    Input::PointerMove(0, Vec2(250, 100));  // slides off
    Frames(1);
    EXPECT_EQ(gas, (std::vector<bool>{true, false}));
    // Finger 0 lifts in the same frame as finger 1 lands on the brake. Gas was already released by
    // the slide, so this lift must not raise a second false; the final size check covers that.
    Input::PointerUp(0, Vec2(250, 100));
    Input::PointerDown(1, Vec2(100, 100));
    Frames(1);
    Input::PointerUp(1, Vec2(100, 100));
    Frames(1);
    EXPECT_EQ(brake, (std::vector<bool>{true, false}));
    EXPECT_EQ(gas.size(), 2u);
}

TEST_F(PedalTest, SliderRecentresUnderTheFingerAndReportsEpsilonWhenLetGo) {
    World::Get().BeginBatch();
    GameObject* canvas = PixelCanvas();
    GameObject* w = Widget(canvas, "Steering", Vec2(270, 200), Vec2(400, 60));
    // With a central pivot, anchoredPosition is the slider's centre, the point that should land
    // under the finger.
    w->GetComponent<RectTransform>()->pivot = Vec2(0.5f);
    auto* slider = w->AddComponent<Slider>();
    slider->SetMinValue(-1.f);
    slider->SetMaxValue(1.f);
    auto* steer = w->AddComponent<CarControlSlider>();
    World::Get().EndBatch();
    Frames(2);
    EXPECT_TRUE(IsEpsilon(input->sliderValue));
    EXPECT_TRUE(IsEpsilon(PlayerInputController::steeringValue));

    // 120 px left of the centre but still on the slider. Without recentring, this press would read
    // as -120 / 200 = -0.6 instead of 0.
    Input::PointerDown(0, Vec2(150, 210));
    Frames(1);
    EXPECT_TRUE(steer->isSliderOnFocus);
    EXPECT_FLOAT_EQ(w->GetComponent<RectTransform>()->anchoredPosition.x, 150.f);
    EXPECT_NEAR(slider->value(), 0.f, 1e-6f);
    Input::PointerMove(0, Vec2(250, 210));  // 100 px of a 400 px slider over -1..1
    Frames(2);
    EXPECT_NEAR(slider->value(), 0.5f, 1e-4f);
    EXPECT_NEAR(PlayerInputController::steeringValue, 0.5f, 1e-4f);

    Input::PointerUp(0, Vec2(250, 210));
    Frames(2);
    EXPECT_FALSE(steer->isSliderOnFocus);
    // The two neutrals differ: the slider itself rests at exactly 0, while the steering value
    // derived from it is epsilon.
    EXPECT_EQ(slider->value(), 0.f);
    EXPECT_TRUE(IsEpsilon(PlayerInputController::steeringValue));
}

// The pedal-driven car on a real body: no gravity, so only the pedals move it.
class PedalCarTest : public PedalTest {
protected:
    void SetUp() override {
        PedalTest::SetUp();
        input->isControlOnSlider = false;  // steering from the arrow keys
        World::Get().BeginBatch();
        car = GameObject::Create("Car");
        body = car->AddComponent<Rigidbody>();
        body->SetUseGravity(false);
        car->AddComponent<BoxCollider>();
        move = car->AddComponent<CarMovement>();
        GameObject* nose = GameObject::Create("Nose", &car->transform());
        nose->transform().SetLocalEulerAngles(Vec3(-90.f, 0.f, 0.f));
        raiser = nose->AddComponent<NoseRaiser>();
        GameObject* dip = GameObject::Create("Dip", &car->transform());
        dip->transform().SetLocalEulerAngles(Vec3(-90.f, 0.f, 0.f));
        degrader = dip->AddComponent<NoseDegrader>();
        World::Get().EndBatch();
        Frames(1);
    }
    // Runs frames until a fixed step has happened, since a frame may contain none. The sums in
    // these tests count 0.02 s per call, so they rely on no frame running two steps. It loops
    // forever if fixed steps stop coming.
    static void Step() {
        const int64_t n = Time::fixedStepCount();
        while (Time::fixedStepCount() == n) Engine::Get().Frame();
    }
    float Z() const { return body->velocity().z; }

    GameObject* car = nullptr;
    Rigidbody* body = nullptr;
    CarMovement* move = nullptr;
    NoseRaiser* raiser = nullptr;
    NoseDegrader* degrader = nullptr;
};

TEST_F(PedalCarTest, GasBeatsBrakeWhileEachNoseReactsToItsOwnPedal) {
    body->SetVelocity(Vec3(0, 0, 5));
    input->GasPedalButton(true);
    input->BrakePedalButton(true);
    // No frame has run since the button calls, so the events must reach the car within the calls
    // themselves.
    EXPECT_TRUE(move->accelerate);
    EXPECT_TRUE(move->brake);
    for (int i = 0; i < 10; ++i) Step();
    EXPECT_NEAR(Z(), 5.2f, 1e-3f);  // +1 unit/s^2 for 0.2 s
    // The raise grows by 1 a step and stops at 5, so ten steps are enough to reach the limit and
    // stay there.
    EXPECT_FLOAT_EQ(raiser->currentRaiseAmount, 5.f);
    EXPECT_FLOAT_EQ(degrader->currentDegradeAmount, 5.f);
    // Raised by 5 and dipped by 5 degrees about their own x from the rest pose (-90).
    EXPECT_LT(math::Angle(raiser->transform().localRotation(), math::Euler(-95.f, 0.f, 0.f)), 0.01f);
    EXPECT_LT(math::Angle(degrader->transform().localRotation(), math::Euler(-85.f, 0.f, 0.f)), 0.01f);
}

TEST_F(PedalCarTest, GasStopsAtTheCapAndSetsItExactly) {
    move->speedBonus = 1.f;
    // At 0.02 a step the speed goes 10.97, 10.99, then would pass to 11.01. Starting off the grid
    // makes the test fail unless the last step is cut to the cap.
    body->SetVelocity(Vec3(0, 0, 10.95f));
    input->GasPedalButton(true);
    for (int i = 0; i < 10; ++i) Step();
    EXPECT_FLOAT_EQ(Z(), 11.f);
}

TEST_F(PedalCarTest, CoastingFrom25DeceleratesThenHoldsExactlyTheMinimum) {
    body->SetVelocity(Vec3(0, 0, 2.5f));
    float prev = Z();
    // Losing 0.01 a step, 2.5 reaches 2 in about 50 steps; the rest check that it holds.
    for (int i = 0; i < 80; ++i) {
        Step();
        const float z = Z();
        // Rounding can leave the speed just above 2 after 50 steps, and the next full step then
        // dips almost 0.01 below before the minimum is restored.
        EXPECT_GE(z, 2.f - 0.0101f) << "step " << i;
        if (prev > 2.f) {
            EXPECT_NEAR(prev - z, 0.01f, 1e-4f) << "step " << i;  // 0.5 units/s^2
        }
        prev = z;
    }
    EXPECT_EQ(Z(), 2.f);
}

TEST_F(PedalCarTest, BrakingAt21SlowsTheCarButDoesNotDipTheNose) {
    body->SetVelocity(Vec3(0, 0, 2.1f));
    input->BrakePedalButton(true);
    Step();
    EXPECT_NEAR(Z(), 2.07f, 1e-4f);  // 1.5 x 1 unit/s^2
    // From 2.07 at 0.03 a step: 2.04, 2.01, then 1.98 is replaced by the minimum, 2.
    for (int i = 0; i < 10; ++i) Step();
    EXPECT_EQ(Z(), 2.f);
    EXPECT_EQ(degrader->currentDegradeAmount, 0.f);
}

TEST_F(PedalCarTest, NeutralSteeringEasesTheLateralSpeedToZero) {
    move->currentSteering = 1.f;
    body->SetVelocity(Vec3(1.f, 0, 3.f));
    // Four seconds of easing. The target is epsilon and the approach is gradual, so the checks
    // allow a tolerance instead of asking for exactly 0.
    for (int i = 0; i < 200; ++i) Step();
    EXPECT_LT(std::fabs(move->currentSteering), 1e-6f);
    EXPECT_LT(std::fabs(body->velocity().x), 1e-6f);
    Input::SetKey(Key::LeftArrow, true);
    for (int i = 0; i < 200; ++i) Step();
    EXPECT_NEAR(body->velocity().x, -1.f, 1e-3f);
}

TEST_F(PedalCarTest, SwitchedOffPosesReturnToRestAndTheBodyIsLeftAlone) {
    input->GasPedalButton(true);
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_FLOAT_EQ(raiser->currentRaiseAmount, 3.f);
    // The gas stays pressed, so the return to rest comes from the switch and not from a release.
    // It takes one step from 3 to 0, not one degree at a time.
    raiser->CarControlCheck(false);
    move->CarControlCheck(false);
    body->SetVelocity(Vec3(0, 0, 1.f));
    Step();
    EXPECT_EQ(raiser->currentRaiseAmount, 0.f);
    EXPECT_LT(math::Angle(raiser->transform().localRotation(), math::Euler(-90.f, 0.f, 0.f)), 0.01f);
    EXPECT_FLOAT_EQ(Z(), 1.f);  // below the minimum, and nothing holds it there
}

TEST_F(PedalCarTest, ChaseSwayerTurnsInStepsOfItsAmountAndWheelRotatorSpinsSteadily) {
    Key(Key::RightArrow, true);
    ASSERT_EQ(PlayerInputController::steeringValue, 1.f);
    World::Get().BeginBatch();
    GameObject* axis = GameObject::Create("Axis");
    GameObject* part = GameObject::Create("Part");
    auto* sway = part->AddComponent<ChaseSwayer>();
    sway->axis = axis;
    // carNo picks the entry in both lists, so car 1 gets amount 2 and speed 0.5.
    sway->swayAmount = {0.f, 2.f};
    sway->swaySpeed = {0.f, 0.5f};
    sway->carNo = 1;
    GameObject* wheel = GameObject::Create("Wheel");
    wheel->AddComponent<WheelRotator>();
    World::Get().EndBatch();
    // Full right: floor(1 x 2 / 0.5) + 1 = 5 turns of 2 degrees about the axis's forward (z).
    for (int i = 0; i < 10; ++i) Step();
    // Five turns add 0.5 each. At 2 the sway has not yet passed the amount, so one more turn takes
    // it to 2.5; the remaining steps change nothing.
    EXPECT_FLOAT_EQ(sway->currentSway, 2.5f);
    EXPECT_NEAR(math::DeltaAngle(0.f, part->transform().localEulerAngles().z), 10.f, 1e-3f);
    EXPECT_NEAR(math::DeltaAngle(0.f, wheel->transform().localEulerAngles().x), 20.f, 1e-3f);  // 100 deg/s

    // Neutral steps it back toward rest; then it sits one step off rest, turning back and forth.
    Key(Key::RightArrow, false);
    // The sway keeps alternating near rest, so the number of steps can decide which side it ends
    // on; changing it may change the expected values below.
    for (int i = 0; i < 20; ++i) Step();
    EXPECT_FLOAT_EQ(sway->currentSway, 0.5f);
    EXPECT_NEAR(math::DeltaAngle(0.f, part->transform().localEulerAngles().z), 2.f, 1e-3f);

    // The lists have two entries, so 5 is out of range and must be caught before it is used as an
    // index.
    sway->carNo = 5;  // bad designer data: reported once, nothing turns
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(Log::Count("no sway values for car 5"), 1);
}

}  // namespace
}  // namespace pileup
