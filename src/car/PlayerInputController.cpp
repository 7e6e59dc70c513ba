/*
 * Gathers keys, buttons and the slider into one controller that other components listen to or
 * poll. Pedal input, from keys or buttons, ends in GasPedalButton or BrakePedalButton, which raise
 * the events. Steering takes another route: CarControlSlider pushes its value into sliderValue,
 * and the controller's Update copies that, or the arrow keys' result, into the static
 * steeringValue. Depending on which Update runs first, a slider move may reach steeringValue one
 * frame later.
 */
#include "car/PlayerInputController.h"

#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/core/SceneManager.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"

namespace pileup {

namespace {
constexpr int kLoaderSceneIndex = 1;
}

// The search covers callers whose Awake runs before the controller has registered itself in its
// own Awake.
PlayerInputController* FindPlayerInputController() {
    if (PlayerInputController* c = PlayerInputController::inputController.get()) return c;
    return FindObjectOfType<PlayerInputController>();
}

// The first instance registers and outlives its scene. A later copy, such as one brought in by
// loading the scene again, destroys its whole object, so listeners stay attached to the first
// one's events.
void PlayerInputController::Awake() {
    if (inputController == nullptr) {
        inputController = Ref<PlayerInputController>(this);
        DontDestroyOnLoad(gameObject());
    } else if (inputController != this) {
        Destroy(gameObject());
    }
}

void PlayerInputController::GasPedalButton(bool condition) {
    if (gasPedalEventObject) gasPedalEventObject->Raise(condition);
}

void PlayerInputController::BrakePedalButton(bool condition) {
    if (brakePedalEventObject) brakePedalEventObject->Raise(condition);
}

void PlayerInputController::Update() {
    // Pedals are raised on the press and release edges, so listeners must remember the state in
    // between; steering below is read as a held state on each frame.
    if (Input::GetKeyDown(Key::UpArrow)) GasPedalButton(true);
    if (Input::GetKeyUp(Key::UpArrow)) GasPedalButton(false);
    if (Input::GetKeyDown(Key::DownArrow)) BrakePedalButton(true);
    if (Input::GetKeyUp(Key::DownArrow)) BrakePedalButton(false);

    // In slider mode the arrow keys do not steer, though the up and down keys still work the
    // pedals.
    if (isControlOnSlider) {
        steeringValue = sliderValue;
    } else {
        const bool right = Input::GetKey(Key::RightArrow);
        const bool left = Input::GetKey(Key::LeftArrow);
        if (right && !left)
            steeringValue = 1.f;
        else if (left && !right)
            steeringValue = -1.f;
        else
            steeringValue = math::kEpsilon;  // both or neither: neutral
    }

    // Escape is the phone's back button.
    if (Input::GetKeyDown(Key::Escape)) SceneManager::LoadScene(kLoaderSceneIndex);
    if (Input::GetKeyDown(Key::P)) DebugBreak();
}

// Pedal buttons.

void GasButton::Awake() { playerInputController = FindPlayerInputController(); }

PlayerInputController* GasButton::Controller() {
    // Looks again when the cached reference is empty, so a button that woke before any controller
    // existed still works at the first touch.
    if (!playerInputController) playerInputController = FindPlayerInputController();
    return playerInputController.get();
}

// Enter and exit, rather than down and up, let a finger slide onto the pedal to press it and off
// it to release it.
void GasButton::OnPointerEnter(PointerEventData&) {
    if (PlayerInputController* c = Controller()) c->GasPedalButton(true);
}

void GasButton::OnPointerExit(PointerEventData&) {
    if (PlayerInputController* c = Controller()) c->GasPedalButton(false);
}

void BrakeButton::Awake() { playerInputController = FindPlayerInputController(); }

PlayerInputController* BrakeButton::Controller() {
    if (!playerInputController) playerInputController = FindPlayerInputController();
    return playerInputController.get();
}

void BrakeButton::OnPointerEnter(PointerEventData&) {
    if (PlayerInputController* c = Controller()) c->BrakePedalButton(true);
}

void BrakeButton::OnPointerExit(PointerEventData&) {
    if (PlayerInputController* c = Controller()) c->BrakePedalButton(false);
}

// Steering slider.

void CarControlSlider::Awake() {
    playerInputController = FindPlayerInputController();
    slider = GetComponent<Slider>();
    myTransform = GetComponent<RectTransform>();
}

void CarControlSlider::OnPointerDown(PointerEventData&) {
    if (slider) slider->SetValue(0.f);
    // Re-centre under the first finger: shift by the finger's distance from the pivot, measured
    // in the parent's units (equal to pixels when the parent is laid out in pixels).
    if (myTransform && Input::touchCount() > 0) {
        // With no touch, as with a mouse, this block is skipped and the slider stays where it is.
        RectTransform* parent = nullptr;
        if (Transform* p = myTransform->transform().parent()) parent = p->gameObject()->GetComponent<RectTransform>();
        // Finger and pivot are both converted to the parent's space and only their difference is
        // added: a finger at 300 and a pivot at 220 move the slider by 80. If there is no parent
        // rectangle or a conversion fails, the raw screen x is used.
        const Vec2 touch = Input::GetTouch(0).position;
        Vec2 a, b;
        if (parent && parent->ScreenPointToLocal(touch, a) &&
            parent->ScreenPointToLocal(myTransform->LocalPointToScreen(Vec2(0.f)), b))
            myTransform->anchoredPosition.x += a.x - b.x;
        else
            myTransform->anchoredPosition.x = touch.x;
    }
    if (slider) slider->SetValue(0.f);
    isSliderOnFocus = true;
    if (slider) slider->SetValue(0.f);
}

// Only drops the focus; the next Update centres the handle and reports neutral.
void CarControlSlider::OnPointerUp(PointerEventData&) { isSliderOnFocus = false; }

void CarControlSlider::Update() {
    PlayerInputController* c = playerInputController.get();
    if (isSliderOnFocus) {
        if (c && slider) c->sliderValue = slider->value();
    } else {
        if (slider) slider->SetValue(0.f);
        // Written on every frame without a finger, so releasing the slider gives the exact neutral
        // constant that ChaseSwayer compares against.
        if (c) c->sliderValue = math::kEpsilon;
    }
}

}  // namespace pileup
