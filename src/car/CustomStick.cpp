#include "car/CustomStick.h"

#include <algorithm>

#include "car/CarActions.h"
#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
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

void CustomStick::OnDrag(PointerEventData& eventData) {
    if (isTransparent) {
        SetImageAlpha(kHeldAlpha);
        isTransparent = false;
    }
    // Only the sideways movement counts; the picture is not held to the movement range.
    const float dx = ToParentLocal(eventData.position).x - m_PointerDownPos.x;
    if (RectTransform* rt = GetComponent<RectTransform>()) rt->anchoredPosition = Vec2(m_StartPos.x + dx, m_StartPos.y);
    const float range = m_MovementRange;
    const float x = range > 0.f ? std::clamp(dx, -range, range) / range : 0.f;
    SendValueToControl(Vec2(x, 0.f));
}

void CustomStick::OnPointerUp(PointerEventData&) {
    SendValueToControl(Vec2(0.f));
    if (!isTransparent) {
        SetImageAlpha(0.f);
        isTransparent = true;
    }
    CarActions::isTouchingScreen = false;
    held_ = false;
}

void CustomStick::OnDisable() {
    if (held_) {
        CarActions::isTouchingScreen = false;
        held_ = false;
    }
    OnScreenControl::OnDisable();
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

Vec2 JoystickPositioner::RestPosition() {
    const Vec2 screen = Input::screenSize();
    return Vec2(screen.x * 0.5f, screen.y / 6.f);
}

void JoystickPositioner::Awake() {
    stick = FindObjectOfType<CustomStick>();
    if (!stick) return;
    stickRT = stick->GetComponent<RectTransform>();
    if (stickRT) stickRT->anchoredPosition = RestPosition();
    // A press anywhere on the screen lands on the stick.
    const Vec2 screen = Input::screenSize();
    if (UIImage* img = stick->GetComponent<UIImage>()) img->hitMargins = Vec4(screen.x, screen.y, screen.x, screen.y);
}

void JoystickPositioner::Start() {
    if (firstTouch) startSub_ = Subscription(firstTouch->started, [this](InputAction::CallbackContext& c) { StartTouch(c); });
    if (endTouch) endSub_ = Subscription(endTouch->performed, [this](InputAction::CallbackContext& c) { EndTouch(c); });
}

void JoystickPositioner::OnEnable() {
    for (auto* a : {firstTouch.get(), endTouch.get(), touchScreenPos.get()})
        if (a) a->Enable();
}

void JoystickPositioner::OnDisable() {
    for (auto* a : {firstTouch.get(), endTouch.get(), touchScreenPos.get()})
        if (a) a->Disable();
}

void JoystickPositioner::StartTouch(InputAction::CallbackContext&) { StartCoroutine(SetStartPositionAtEndOfFrame()); }

Routine JoystickPositioner::SetStartPositionAtEndOfFrame() {
    co_await WaitForEndOfFrame();
    if (!stick || !touchScreenPos) co_return;
    const Vec2 p = touchScreenPos->ReadValue<Vec2>();
    stick->m_StartPos = Vec3(p.x, p.y, 0.f);
}

void JoystickPositioner::EndTouch(InputAction::CallbackContext&) {
    if (!stick) return;
    const Vec2 rest = RestPosition();
    stick->m_StartPos = Vec3(rest, 0.f);
    if (stickRT) stickRT->anchoredPosition = rest;
}

DrivingStick BuildDrivingStick(Transform* parent, int sortingOrder) {
    World::Get().BeginBatch();
    GameObject* canvasGo = CreateUIObject("Stick Canvas", parent);
    auto* canvas = canvasGo->AddComponent<Canvas>();
    canvas->scaleMode = CanvasScaleMode::ConstantPixelSize;
    canvas->constantScaleFactor = 1.f;
    canvas->sortingOrder = sortingOrder;

    GameObject* stickGo = CreateUIObject("Custom Stick", &canvasGo->transform());
    auto* rt = stickGo->GetComponent<RectTransform>();
    rt->SetAnchors(Vec2(0.f), Vec2(0.f));
    rt->pivot = Vec2(0.5f);
    rt->sizeDelta = Vec2(160.f);
    auto* img = stickGo->AddComponent<UIImage>();
    img->shape = ImageShape::Circle;
    DrivingStick out;
    out.stick = stickGo->AddComponent<CustomStick>();
    out.positioner = canvasGo->AddComponent<JoystickPositioner>();
    World::Get().EndBatch();
    return out;
}

}  // namespace pileup
