#pragma once
// The touch-stick path: one invisible stick covers the whole screen. A finger landing anywhere
// sets CarActions::isTouchingScreen (which starts the run and holds the throttle); dragging
// sideways feeds a horizontal value into the stick's control, which the player car's joystick
// action is bound to. JoystickPositioner draws the stick where the finger lands and puts it back
// when the finger lifts.
//
// The stick's sizes (its 160-unit picture, the 50-unit drag for full steer) are units of a canvas
// that scales with the screen as the game's UI does (1080x1920 reference), so the same finger
// movement steers the same on every screen. Touch positions are turned into the parent's units,
// counted from its lower-left corner, where the stick is anchored: BuildDrivingStick makes that.
// Every change of the screen's size lays the stick out again, even in the middle of a drag.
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
    void OnDisable() override;

    // A finger is on the stick (between its pointer down and up).
    bool isHeld() const { return held_; }
    // After a resize mid-drag: the picture goes under the finger (screen pixels) at `height`
    // (parent units) and the drag so far, so the value sent, carries on unchanged.
    void FollowFinger(Vec2 fingerScreen, float height);

protected:
    const std::string& controlPathInternal() const override { return m_ControlPath; }
    void SetControlPathInternal(std::string path) override { m_ControlPath = std::move(path); }

private:
    // Screen point -> the parent rectangle's local point (the screen point itself without one).
    Vec2 ToParentLocal(Vec2 screen) const;
    void SetImageAlpha(float alpha);
    bool held_ = false;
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

    // Where the stick rests: half the screen's width, a sixth of its height (parent units).
    Vec2 RestPosition() const;
    // A screen point (pixels) in the stick parent's units, from its lower-left corner.
    Vec2 ScreenToStickUnits(Vec2 screen) const;
    // Sizes the press area to the whole screen and puts the stick back at rest (or under the
    // finger while held). Runs when created, when enabled and on every change of the screen.
    void Relayout();

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    Routine SetStartPositionAtEndOfFrame();
    Vec2 ParentSize() const;
    Subscription startSub_, endSub_, screenSub_;
    Vec2 laidOutFor_{0.f};  // the parent size of the last layout
};

struct DrivingStick {
    CustomStick* stick = nullptr;
    JoystickPositioner* positioner = nullptr;
};

// The canvas size the game's UI needs at least (Canvas::minimumSize); the stick's canvas scales
// the same way, so its sizes keep to the UI's.
inline constexpr Vec2 kStickCanvasMinimum{1080.f, 1440.f};

// An overlay canvas under every other canvas, scaled as the UI canvases are, holding the
// invisible stick and its positioner. Bind the player car's joystick action to
// stick->controlPath().
DrivingStick BuildDrivingStick(Transform* parent = nullptr, int sortingOrder = -100, Vec2 minimumCanvas = kStickCanvasMinimum);

}  // namespace pileup
