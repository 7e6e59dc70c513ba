/*
 * Turns one finger's sideways drag into a control value from -1 to 1 and keeps a circular picture
 * in step with it. The stick and its positioner share m_StartPos: a press sets it at the end of
 * the frame, each drag adds its distance to it, and a release puts it back at rest. The stick
 * keeps the press point itself, in its parent's local units, and measures drags from there.
 * Relayout converts this state when the screen changes, which is why the positioner remembers the
 * size it last laid out for.
 */
#include "car/CustomStick.h"

#include <algorithm>

#include "car/CarActions.h"
#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/core/Screen.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

namespace pileup {

// CustomStick

void CustomStick::Awake() {
    image = GetComponent<UIImage>();
    isTransparent = true;
    SetImageAlpha(0.f);
}

void CustomStick::SetImageAlpha(float alpha) {
    if (image) image->SetColor(Vec4(1.f, 1.f, 1.f, alpha));
}

Vec2 CustomStick::ToParentLocal(Vec2 screen) const {
    const Transform* p = transform().parent();
    const RectTransform* parentRect = p ? p->gameObject()->GetComponent<RectTransform>() : nullptr;
    Vec2 local;
    if (parentRect && RectTransformUtility::ScreenPointToLocalPointInRectangle(parentRect, screen, local)) return local;
    return screen;
}

void CustomStick::OnPointerDown(PointerEventData& eventData) {
    CarActions::isTouchingScreen = true;
    held_ = true;
    m_PointerDownPos = ToParentLocal(eventData.position);
}

void CustomStick::FollowFinger(Vec2 fingerScreen, float height) {
    RectTransform* rt = GetComponent<RectTransform>();
    // The drag so far is how far the picture stands from its start. Both the press point and the
    // start are then set back by that much from the finger, so the next OnDrag finds the same
    // distance. With a drag of 20, a finger at local x 100 and a parent whose left edge is -540,
    // the press becomes 80, the picture 640 and the start 620; the value sent stays 20 / 50 = 0.4.
    const float dx = rt ? rt->anchoredPosition.x - m_StartPos.x : 0.f;
    const Vec2 finger = ToParentLocal(fingerScreen);
    m_PointerDownPos = Vec2(finger.x - dx, finger.y);
    if (const Transform* p = transform().parent())
        if (const RectTransform* pr = p->gameObject()->GetComponent<RectTransform>()) {
            const float x = finger.x - pr->rect().min.x;  // from the parent's lower-left corner
            m_StartPos = Vec3(x - dx, height, 0.f);
            if (rt) rt->anchoredPosition = Vec2(x, height);
        }
}

void CustomStick::OnDrag(PointerEventData& eventData) {
    if (isTransparent) {
        SetImageAlpha(kHeldAlpha);
        isTransparent = false;
    }
    // Only the sideways movement counts; the picture is not held to the movement range.
    const float dx = ToParentLocal(eventData.position).x - m_PointerDownPos.x;
    if (RectTransform* rt = GetComponent<RectTransform>()) rt->anchoredPosition = Vec2(m_StartPos.x + dx, m_StartPos.y);
    const float range = m_MovementRange;
    // A drag of -80 with a range of 50 sends -1, though the picture moves the full 80. A range of
    // zero or less sends 0 instead of dividing by it.
    const float x = range > 0.f ? std::clamp(dx, -range, range) / range : 0.f;
    SendValueToControl(Vec2(x, 0.f));
}

void CustomStick::OnDisable() {
    held_ = false;  // a disabled stick gets no up for the finger it had
    OnScreenControl::OnDisable();
}

void CustomStick::OnPointerUp(PointerEventData&) {
    held_ = false;
    SendValueToControl(Vec2(0.f));
    if (!isTransparent) {
        SetImageAlpha(0.f);
        isTransparent = true;
    }
    CarActions::isTouchingScreen = false;
}

// JoystickPositioner

JoystickPositioner::JoystickPositioner()
    : firstTouch(std::make_unique<InputAction>("firstTouch", InputActionType::Button)),
      endTouch(std::make_unique<InputAction>("endTouch", InputActionType::Button, InputInteraction::Release)),
      touchScreenPos(std::make_unique<InputAction>("touchScreenPos", InputActionType::PassThrough)) {
    firstTouch->AddBinding("<Touchscreen>/primaryTouch/press");
    endTouch->AddBinding("<Touchscreen>/primaryTouch/press");
    touchScreenPos->AddBinding("<Touchscreen>/primaryTouch/position");
}

namespace {
// The stick's own canvas, when it is the stick's parent: its size is known from the screen alone,
// even before the canvas is enabled.
const Canvas* ParentCanvas(const CustomStick* stick) {
    const Transform* p = stick ? stick->transform().parent() : nullptr;
    const Canvas* c = p ? p->gameObject()->GetComponent<Canvas>() : nullptr;
    return c && c->isRootCanvas() && c->renderMode == CanvasRenderMode::ScreenSpaceOverlay ? c : nullptr;
}
}  // namespace

Vec2 JoystickPositioner::ParentSize() const {
    const Vec2 screen = Input::screenSize();
    // Pixels over the canvas scale give canvas units: at scale 2, a 2160x3840 screen is 1080x1920
    // units, which puts the rest position at (540, 320).
    if (const Canvas* c = ParentCanvas(stick.get())) return screen / c->ScaleFactorFor(screen);
    const Transform* p = stick ? stick->transform().parent() : nullptr;
    const RectTransform* pr = p ? p->gameObject()->GetComponent<RectTransform>() : nullptr;
    return pr ? pr->rect().size() : screen;
}

Vec2 JoystickPositioner::RestPosition() const {
    const Vec2 size = ParentSize();
    return Vec2(size.x * 0.5f, size.y / 6.f);
}

Vec2 JoystickPositioner::ScreenToStickUnits(Vec2 screen) const {
    if (const Canvas* c = ParentCanvas(stick.get())) return screen / c->ScaleFactorFor(Input::screenSize());
    const Transform* p = stick ? stick->transform().parent() : nullptr;
    const RectTransform* pr = p ? p->gameObject()->GetComponent<RectTransform>() : nullptr;
    Vec2 local;
    if (!pr || !pr->ScreenPointToLocal(screen, local)) return screen;
    // Local points count from the parent's pivot, while the stick's anchored position counts from
    // the lower-left corner, so the corner is subtracted.
    return local - pr->rect().min;
}

void JoystickPositioner::Relayout() {
    if (!stick) return;
    const Vec2 size = ParentSize();
    // A press anywhere on the screen lands on the stick, wherever the stick is drawn.
    if (UIImage* img = stick->GetComponent<UIImage>()) img->hitMargins = Vec4(size.x, size.y, size.x, size.y);
    if (stick->isHeld() && laidOutFor_.y > 0.f && touchScreenPos) {
        // The landing height keeps its place on the screen; sideways, the picture joins the finger.
        const float height = stick->m_StartPos.y * size.y / laidOutFor_.y;
        stick->FollowFinger(touchScreenPos->ReadValue<Vec2>(), height);
    } else if (!stick->isHeld()) {
        // At rest the stick goes back to its rest position, as a lift would put it.
        const Vec2 rest = RestPosition();
        if (laidOutFor_.y > 0.f) stick->m_StartPos = Vec3(rest, 0.f);
        if (stickRT) stickRT->anchoredPosition = rest;
    }
    // Stored last, because the scaling above still needs the previous size.
    laidOutFor_ = size;
}

void JoystickPositioner::Awake() {
    stick = FindObjectOfType<CustomStick>();
    // The stick has to exist by now, as it is looked up only here; without one the layout and
    // touch handlers return early.
    if (!stick) return;
    stickRT = stick->GetComponent<RectTransform>();
    Relayout();
}

void JoystickPositioner::Start() {
    // These subscriptions are made once and kept across disabling, which switches off the actions
    // themselves; only the screen subscription is dropped and made anew.
    if (firstTouch) startSub_ = Subscription(firstTouch->started, [this](InputAction::CallbackContext& c) { StartTouch(c); });
    if (endTouch) endSub_ = Subscription(endTouch->performed, [this](InputAction::CallbackContext& c) { EndTouch(c); });
}

void JoystickPositioner::OnEnable() {
    for (auto* a : {firstTouch.get(), endTouch.get(), touchScreenPos.get()})
        if (a) a->Enable();
    screenSub_ = Subscription(Screen::OnChanged(), [this] { Relayout(); });
    if (stick && ParentSize() != laidOutFor_) Relayout();  // the screen may have changed while disabled
}

void JoystickPositioner::OnDisable() {
    for (auto* a : {firstTouch.get(), endTouch.get(), touchScreenPos.get()})
        if (a) a->Disable();
    screenSub_.Reset();
}

void JoystickPositioner::StartTouch(InputAction::CallbackContext&) { StartCoroutine(SetStartPositionAtEndOfFrame()); }

Routine JoystickPositioner::SetStartPositionAtEndOfFrame() {
    co_await WaitForEndOfFrame();
    // Checked again because the wait lets other code run, and the stick may have gone since the
    // press.
    if (!stick || !touchScreenPos) co_return;
    const Vec2 p = ScreenToStickUnits(touchScreenPos->ReadValue<Vec2>());
    // Only the start moves here. The picture stays where it was until the first OnDrag places it
    // at this start plus the drag.
    stick->m_StartPos = Vec3(p.x, p.y, 0.f);
}

void JoystickPositioner::EndTouch(InputAction::CallbackContext&) {
    if (!stick) return;
    const Vec2 rest = RestPosition();
    stick->m_StartPos = Vec3(rest, 0.f);
    if (stickRT) stickRT->anchoredPosition = rest;
}

DrivingStick BuildDrivingStick(Transform* parent, int sortingOrder, Vec2 minimumCanvas) {
    World::Get().BeginBatch();
    GameObject* canvasGo = CreateUIObject("Stick Canvas", parent);
    auto* canvas = canvasGo->AddComponent<Canvas>();
    canvas->scaleMode = CanvasScaleMode::ScaleWithScreenSize;
    canvas->referenceResolution = Vec2(1080.f, 1920.f);
    canvas->minimumSize = minimumCanvas;
    canvas->sortingOrder = sortingOrder;

    GameObject* stickGo = CreateUIObject("Custom Stick", &canvasGo->transform());
    auto* rt = stickGo->GetComponent<RectTransform>();
    // Anchoring to the lower-left corner makes anchoredPosition use the same origin as
    // ScreenToStickUnits and RestPosition; with other anchors the picture would be drawn away from
    // the finger. The centred pivot puts its middle, not an edge, on that point.
    rt->SetAnchors(Vec2(0.f), Vec2(0.f));
    rt->pivot = Vec2(0.5f);
    rt->sizeDelta = Vec2(160.f);
    auto* img = stickGo->AddComponent<UIImage>();
    img->shape = ImageShape::Circle;
    DrivingStick out;
    out.stick = stickGo->AddComponent<CustomStick>();
    // Added after the stick, since the positioner's Awake searches for it. The stick sits directly
    // under this canvas because ParentCanvas looks no further than the parent.
    out.positioner = canvasGo->AddComponent<JoystickPositioner>();
    World::Get().EndBatch();
    return out;
}

}  // namespace pileup
