#pragma once
// The touch-stick path: one invisible stick covers the whole screen. A finger landing anywhere
// sets CarActions::isTouchingScreen (which starts the run and holds the throttle); dragging
// sideways feeds a horizontal value into the stick's control, which the player car's joystick
// action is bound to. JoystickPositioner draws the stick where the finger lands and puts it back
// when the finger lifts.
//
// Anchored positions are written with screen pixels, so the stick's parent must be laid out in
// pixels (a canvas of constant pixel size 1, the stick anchored at its lower-left corner):
// BuildDrivingStick makes exactly that.
#include <memory>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/MathTypes.h"
#include "platform/core/Object.h"
#include "platform/core/Routine.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/InputAction.h"
#include "platform/ui/OnScreenControl.h"

namespace pileup {

class RectTransform;
class Transform;
class UIImage;

class CustomStick : public OnScreenControl, public IPointerDownHandler, public IDragHandler, public IPointerUpHandler {
public:
    static constexpr const char* kDefaultControlPath = "<Gamepad>/leftStick";
    static constexpr float kHeldAlpha = 0.3f;

    Ref<UIImage> image;  // taken from its own object when created
    bool isTransparent = true;
    float m_MovementRange = 50.f;  // drag distance (parent units) for full deflection
    std::string m_ControlPath = kDefaultControlPath;
    Vec3 m_StartPos{0.f};        // anchored position at the start of a drag (JoystickPositioner)
    Vec2 m_PointerDownPos{0.f};  // the press, in the parent rectangle's local units

    float movementRange() const { return m_MovementRange; }
    void SetMovementRange(float range) { m_MovementRange = range; }

    void Awake() override;
    void OnPointerDown(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnPointerUp(PointerEventData& eventData) override;
    // A stick that goes away under a finger (a scene load) takes its touch with it: the release
    // would have no stick to land on, and the next scene would start a run by itself.
    void OnDisable() override;

protected:
    const std::string& controlPathInternal() const override { return m_ControlPath; }
    void SetControlPathInternal(std::string path) override { m_ControlPath = std::move(path); }

private:
    // Screen point -> the parent rectangle's local point (the screen point itself without one).
    Vec2 ToParentLocal(Vec2 screen) const;
    void SetImageAlpha(float alpha);
    bool held_ = false;  // this stick set the touch flag and has not yet seen the release
};

class JoystickPositioner : public Component {
public:
    JoystickPositioner();

    // Bound by default to the first finger: its press starts firstTouch, its release performs
    // endTouch, and touchScreenPos reads its screen position. Scenes may rebind them.
    std::unique_ptr<InputAction> firstTouch;
    std::unique_ptr<InputAction> endTouch;
    std::unique_ptr<InputAction> touchScreenPos;
    Ref<CustomStick> stick;
    Ref<RectTransform> stickRT;

    void StartTouch(InputAction::CallbackContext& context);
    void EndTouch(InputAction::CallbackContext& context);

    // Where the stick rests: half the screen's width, a sixth of its height.
    static Vec2 RestPosition();

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    Routine SetStartPositionAtEndOfFrame();
    Subscription startSub_, endSub_;
};

struct DrivingStick {
    CustomStick* stick = nullptr;
    JoystickPositioner* positioner = nullptr;
};

// A pixel-unit overlay canvas under every other canvas, holding the invisible stick and its
// positioner. Bind the player car's joystick action to stick->controlPath().
DrivingStick BuildDrivingStick(Transform* parent = nullptr, int sortingOrder = -100);

}  // namespace pileup
