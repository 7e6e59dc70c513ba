#pragma once
// The pedal path: gas and brake buttons, a steering slider and the arrow keys turned into two bool
// events and one shared steering value. Neutral steering is written as math::kEpsilon, not 0, and
// readers compare against that same constant.
#include <memory>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "platform/core/StaticReset.h"
#include "platform/ui/EventSystem.h"

namespace pileup {

class RectTransform;
class Slider;

// Raised with true when the pedal is pressed and false when it is released.
class GasPedalEvent : public Event<bool> {};
class BrakePedalEvent : public Event<bool> {};

class PlayerInputController : public Component {
public:
    // Steering from the slider (true) or the arrow keys (false).
    bool isControlOnSlider = true;
    std::shared_ptr<GasPedalEvent> gasPedalEventObject = std::make_shared<GasPedalEvent>();
    std::shared_ptr<BrakePedalEvent> brakePedalEventObject = std::make_shared<BrakePedalEvent>();

    // The one live instance; survives scene loads once registered.
    static inline Ref<PlayerInputController> inputController;
    // -1 .. 1 for the pedal path; neutral is math::kEpsilon.
    static inline float steeringValue = 0.f;
    static inline const StaticReset staticReset{inputController, steeringValue};
    // The slider's value as last pushed by CarControlSlider.
    float sliderValue = 0.f;

    // Raise the event with `condition`, when the event object exists.
    void GasPedalButton(bool condition);
    void BrakePedalButton(bool condition);

    void Awake() override;
    void Update() override;
};

// The live PlayerInputController: the registered one, else the first in the scene.
PlayerInputController* FindPlayerInputController();

// The two pedal buttons: pressed while a finger is on them.
class GasButton : public Component, public IPointerEnterHandler, public IPointerExitHandler {
public:
    Ref<PlayerInputController> playerInputController;

    void Awake() override;
    void OnPointerEnter(PointerEventData& eventData) override;
    void OnPointerExit(PointerEventData& eventData) override;

private:
    PlayerInputController* Controller();
};

class BrakeButton : public Component, public IPointerEnterHandler, public IPointerExitHandler {
public:
    Ref<PlayerInputController> playerInputController;

    void Awake() override;
    void OnPointerEnter(PointerEventData& eventData) override;
    void OnPointerExit(PointerEventData& eventData) override;

private:
    PlayerInputController* Controller();
};

// The steering slider: re-centres under the finger at value 0 and reports its value while held.
class CarControlSlider : public Component, public IPointerDownHandler, public IPointerUpHandler {
public:
    Ref<PlayerInputController> playerInputController;
    Ref<RectTransform> myTransform;
    Ref<Slider> slider;
    bool isSliderOnFocus = false;

    void Awake() override;
    void Update() override;
    void OnPointerDown(PointerEventData& eventData) override;
    void OnPointerUp(PointerEventData& eventData) override;
};

}  // namespace pileup
