// Input actions from an on-screen control, from keys and from the touch screen; and the
// invisible full-screen stick built on them.
#include <algorithm>

#include "UiTest.h"

namespace pileup::uitest {
namespace {

// Records the callbacks of watched actions as text in one list, so a test can compare their order,
// kind and value in a single expectation. The test framework builds a new fixture for each test,
// so the list starts empty.
class InputActionTest : public UiTest {
protected:
    // The lambdas capture this and write into the fixture, which outlives the watched actions
    // because those are locals of the test bodies.
    void Watch(InputAction& a) {
        a.started.Subscribe([this](InputAction::CallbackContext& c) { calls.push_back("started " + Str(c)); });
        a.performed.Subscribe([this](InputAction::CallbackContext& c) { calls.push_back("performed " + Str(c)); });
        a.canceled.Subscribe([this](InputAction::CallbackContext& c) { calls.push_back("canceled " + Str(c)); });
    }
    // Two decimals hide rounding noise: a diagonal component of 0.7071 prints as 0.71. A negative
    // zero would print as -0.00 and not match an expected 0.00.
    static std::string Str(InputAction::CallbackContext& c) {
        Vec2 v = c.ReadValue<Vec2>();
        char buf[48];
        std::snprintf(buf, sizeof buf, "%.2f,%.2f", static_cast<double>(v.x), static_cast<double>(v.y));
        return buf;
    }
    std::vector<std::string> calls;
};

// Adds nothing to its base; it gives the test a component that can send values without any pointer
// events.
class TestControl : public OnScreenControl {};

TEST_F(InputActionTest, OnScreenControlFeedsTheBoundAction) {
    InputAction joystick("joystick");
    ASSERT_TRUE(joystick.AddBinding("<Gamepad>/leftStick"));
    Watch(joystick);
    GameObject* go = GameObject::Create("stick");
    auto* control = go->AddComponent<TestControl>();
    control->SetControlPath("<Gamepad>/leftStick");

    control->SendValueToControl(Vec2(0.5f, 0.f));  // not enabled yet: nothing
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(joystick.ReadValue<Vec2>(), Vec2(0.f));
    // Puts the control back to rest before Enable, so the first callback comes from the 0.5 sent
    // afterwards and not from a value left behind.
    control->SendValueToControl(Vec2(0.f));

    joystick.Enable();
    control->SendValueToControl(Vec2(0.5f, 0.f));  // delivered inside the call
    control->SendValueToControl(Vec2(1.f, 0.f));
    EXPECT_EQ(joystick.ReadValue<Vec2>(), Vec2(1.f, 0.f));
    control->SendValueToControl(Vec2(0.f));
    // Leaving zero gives started and performed with the same value, going from 0.5 to 1 gives only
    // performed, and returning to zero gives canceled.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"started 0.50,0.00", "performed 0.50,0.00", "performed 1.00,0.00", "canceled 0.00,0.00"}));

    // Case does not matter in paths; disabling the control lets go of it.
    calls.clear();
    InputSystem::Get().SetControlValue("<gamepad>/LEFTSTICK", Vec2(-0.3f, 0.f));
    // Read as a float, the stick value (-0.3, 0) keeps its sign; a plain length would give 0.3.
    EXPECT_FLOAT_EQ(joystick.ReadValue<float>(), -0.3f);
    control->SendValueToControl(Vec2(-1.f, 0.f));
    control->SetEnabled(false);
    EXPECT_EQ(joystick.ReadValue<Vec2>(), Vec2(0.f));
    EXPECT_EQ(calls.back(), "canceled 0.00,0.00");

    // Disabling an action in progress cancels it.
    control->SetEnabled(true);
    control->SendValueToControl(Vec2(0.2f, 0.f));
    // Cleared after the send, so the list holds just what Disable causes. Nothing has released the
    // 0.2 on the control, yet the cancel reports zero.
    calls.clear();
    joystick.Disable();
    EXPECT_EQ(calls, (std::vector<std::string>{"canceled 0.00,0.00"}));
    EXPECT_EQ(joystick.phase(), InputActionPhase::Disabled);
}

TEST_F(InputActionTest, KeysAsA2DComposite) {
    InputAction move("move");
    // The parts go in the order up, down, left, right. D alone gives (1, 0); W with D gives (1, 1)
    // scaled to length one, about (0.71, 0.71).
    ASSERT_TRUE(move.AddCompositeBinding2D("<Keyboard>/w", "<Keyboard>/s", "<Keyboard>/a", "<Keyboard>/d"));
    ASSERT_TRUE(
        move.AddCompositeBinding2D("<Keyboard>/upArrow", "<Keyboard>/downArrow", "<Keyboard>/leftArrow", "<Keyboard>/rightArrow"));
    Watch(move);
    move.Enable();
    Input::SetKey(Key::D, true);
    Frames(1);
    Input::SetKey(Key::W, true);
    Frames(1);
    Frames(1);  // held, unchanged: nothing
    // All three key changes fall before one Frames call, so the action goes straight from the
    // diagonal to (-1, 0): one performed, with no canceled and started between.
    Input::SetKey(Key::D, false);
    Input::SetKey(Key::W, false);
    Input::SetKey(Key::LeftArrow, true);  // the other binding takes over in the same frame
    Frames(1);
    Input::SetKey(Key::LeftArrow, false);
    Frames(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"started 1.00,0.00", "performed 1.00,0.00", "performed 0.71,0.71",
                                               "performed -1.00,0.00", "canceled 0.00,0.00"}));
}

TEST_F(InputActionTest, TouchPressAndPosition) {
    InputAction firstTouch("firstTouch", InputActionType::Button);
    InputAction endTouch("endTouch", InputActionType::Button, InputInteraction::Release);
    InputAction pos("touchScreenPos", InputActionType::PassThrough);
    ASSERT_TRUE(firstTouch.AddBinding("<Touchscreen>/primaryTouch/press"));
    // Both buttons listen to the same press control; the Release interaction is what makes this
    // one perform after firstTouch has.
    ASSERT_TRUE(endTouch.AddBinding("<Touchscreen>/primaryTouch/press"));
    ASSERT_TRUE(pos.AddBinding("<Touchscreen>/primaryTouch/position"));
    std::vector<std::string> seen;
    firstTouch.started.Subscribe([&](auto&) { seen.push_back("first.started"); });
    firstTouch.performed.Subscribe([&](auto&) { seen.push_back("first.performed"); });
    endTouch.started.Subscribe([&](auto&) { seen.push_back("end.started"); });
    endTouch.performed.Subscribe([&](auto&) { seen.push_back("end.performed"); });
    firstTouch.Enable();
    endTouch.Enable();
    pos.Enable();

    Down(Vec2(100, 200));
    EXPECT_EQ(pos.ReadValue<Vec2>(), Vec2(100, 200));
    EXPECT_TRUE(firstTouch.IsPressed());
    MoveTo(Vec2(130, 210));
    EXPECT_EQ(pos.ReadValue<Vec2>(), Vec2(130, 210));
    Up(Vec2(130, 210));
    EXPECT_EQ(seen, (std::vector<std::string>{"first.started", "first.performed", "end.started", "end.performed"}));

    seen.clear();
    // Both edges arrive before the frame runs. Looking only at the state at the end of the frame
    // would find no press, so the full sequence of four callbacks must still come out.
    Input::PointerDown(0, Vec2(5, 5));  // a tap within one frame
    Input::PointerUp(0, Vec2(5, 5));
    Frames(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"first.started", "first.performed", "end.started", "end.performed"}));
}

TEST_F(InputActionTest, BadPathsAreRefusedWithAnError) {
    InputAction a("broken");
    EXPECT_FALSE(a.AddBinding("leftStick"));
    EXPECT_FALSE(a.AddBinding("<Keyboard>/notAKey"));
    EXPECT_FALSE(a.AddBinding("<Pointer>/wheel"));
    // One unsuitable part, a position where the others name keys, refuses the whole composite. The
    // count below stays at zero, so no partial binding is kept.
    EXPECT_FALSE(a.AddCompositeBinding2D("<Keyboard>/w", "<Pointer>/position", "<Keyboard>/a", "<Keyboard>/d"));
    EXPECT_EQ(a.bindingCount(), 0u);
    EXPECT_TRUE(Log::Contains("InputAction 'broken': unknown key: '<Keyboard>/notAKey'", LogLevel::Error));
}

// The game's invisible stick, built the way its code builds it: a press anywhere lands on it, a
// horizontal drag of `range` parent units gives full deflection.
class FullScreenStick : public OnScreenControl, public IPointerDownHandler, public IDragHandler, public IPointerUpHandler {
public:
    // Must be above zero: OnDrag divides by it and uses it as both clamp limits.
    float range = 50.f;
    bool touching = false;
    void OnPointerDown(PointerEventData& e) override {
        touching = true;
        Parent()->ScreenPointToLocal(e.position, downPos_);
    }
    // Measures from the press point, not from the stick or the previous event. With a range of 50,
    // a shift of 25 gives 0.5 and a shift of 80 is clamped to 50 and gives 1. Vertical movement is
    // dropped.
    void OnDrag(PointerEventData& e) override {
        Vec2 local;
        Parent()->ScreenPointToLocal(e.position, local);
        float dx = local.x - downPos_.x;
        SendValueToControl(Vec2(std::clamp(dx, -range, range) / range, 0.f));
    }
    void OnPointerUp(PointerEventData&) override {
        // Sent before touching is cleared, so a callback that runs inside this call still sees
        // touching as true.
        SendValueToControl(Vec2(0.f));
        touching = false;
    }

private:
    // The stick needs a parent with a RectTransform. Press and drag both convert through it, so
    // their difference is in one coordinate system.
    RectTransform* Parent() { return transform().parent()->gameObject()->GetComponent<RectTransform>(); }
    Vec2 downPos_{0.f};
};

TEST_F(InputActionTest, FullScreenStickDrivesTheJoystickAction) {
    Canvas* canvas = MakeCanvas();
    // One unit is one pixel here, so the drags below can be compared directly with the range of
    // 50.
    canvas->scaleMode = CanvasScaleMode::ConstantPixelSize;
    GameObject* parent = CreateUIObject("sticks", &canvas->transform());
    parent->GetComponent<RectTransform>()->Stretch();
    GameObject* go = Box(parent->transform(), "stick", Vec2(0, -320), Vec2(60, 60));
    const Vec2 W(540, 960);
    // The stick's centre is at (270, 160) on the 540x960 screen. Margins of a full screen size on
    // each side take its hit area past all four edges, so the press at (500, 900) lands on it.
    go->GetComponent<UIImage>()->hitMargins = Vec4(W.x, W.y, W.x, W.y);
    go->GetComponent<UIImage>()->SetAlpha(0.f);
    auto* stick = go->AddComponent<FullScreenStick>();
    stick->SetControlPath("<Gamepad>/leftStick");
    InputAction joystick("joystick");
    joystick.AddBinding("<Gamepad>/leftStick");
    joystick.Enable();

    struct Case {
        Vec2 drag;
        float x;
    };
    const Case cases[] = {{{25, 0}, 0.5f}, {{50, 0}, 1.f}, {{80, 0}, 1.f}, {{-80, 0}, -1.f}, {{0, 120}, 0.f}};
    for (const Case& c : cases) {
        const Vec2 press(500, 900);  // far from the stick's rest position
        Down(press);
        EXPECT_TRUE(stick->touching);
        // The halfway step shows that shifts are not added up: for a drag of 25 the moves are 12.5
        // and 25, and the result is 0.5, not 0.75.
        MoveTo(press + c.drag * 0.5f);
        MoveTo(press + c.drag);
        EXPECT_FLOAT_EQ(joystick.ReadValue<Vec2>().x, c.x) << c.drag.x << "," << c.drag.y;
        EXPECT_EQ(joystick.ReadValue<Vec2>().y, 0.f);
        Up(press + c.drag);
        EXPECT_FALSE(stick->touching);
        EXPECT_EQ(joystick.ReadValue<Vec2>(), Vec2(0.f));
    }
}

}  // namespace
}  // namespace pileup::uitest
