#pragma once
// Pressable widgets: the Selectable base (interactable, colour tint, press scale), Button, Slider.
#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/UIBehaviour.h"

namespace pileup {

class Graphic;
class RectTransform;

// Multiplied onto the target graphic's colour by state.
struct ColorBlock {
    Vec4 normalColor{1.f};
    Vec4 pressedColor{0.82f, 0.82f, 0.82f, 1.f};
    Vec4 disabledColor{0.62f, 0.62f, 0.62f, 0.6f};
};

// Subclasses that override a pointer hook call the base one too.
class Selectable : public UIBehaviour,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler {
public:
    UIKind uiKind() const override { return UIKind::Selectable; }

    bool interactable = true;
    ColorBlock colors;
    // Drawn this much smaller while held (about its rectangle's centre); 1 for none.
    float pressedScale = 1.f;

    // The graphic tinted by state: the one on this object unless set.
    Graphic* targetGraphic() const { return targetGraphic_.get(); }
    void SetTargetGraphic(Graphic* g);

    // interactable, enabled, active, and no canvas group above says otherwise.
    bool IsInteractable() const;
    // A finger went down on it and is still over it.
    bool IsPressed() const { return downCount_ > 0 && insideCount_ > 0; }
    Vec4 CurrentTint() const;

    void Awake() override;
    void OnDisable() override;
    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;

    // The drawn press scale, eased toward its target by the draw pass.
    float visualScale = 1.f;

private:
    Ref<Graphic> targetGraphic_;
    int downCount_ = 0;
    int insideCount_ = 0;
};

class Button : public Selectable, public IPointerClickHandler {
public:
    Button() { pressedScale = 0.94f; }

    // Raised on a click (down and up on the button) while it is interactable.
    Event<> onClick;
    // Raised before onClick for every button's click: where the press sound is played.
    static inline Event<Button*> OnAnyClick;
    // Its own click handler plays its press sound, so the common one stays quiet.
    bool ownSound = false;

    // A click from code (autoplay, keyboard): the same rules as a finger's.
    void Press();
    void OnPointerClick(PointerEventData& e) override;
};

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

// A value in [minValue, maxValue]. The fill rectangle's anchors follow the normalised value (it
// grows from the start edge); the handle's anchors sit at it. A press or drag moves the value to
// the finger, measured along the handle's parent, else the fill's parent, else the slider itself.
class Slider : public Selectable, public IDragHandler {
public:
    SliderDirection direction = SliderDirection::LeftToRight;
    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;

    Event<float> onValueChanged;

    float value() const { return value_; }
    // Clamps (and rounds with wholeNumbers, halves to even); raises onValueChanged only when the
    // stored value changes.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    // Changing the range or wholeNumbers re-clamps the value (and may raise onValueChanged).
    void SetMinValue(float v);
    void SetMaxValue(float v);
    bool wholeNumbers() const { return whole_; }
    void SetWholeNumbers(bool w);
    // 0..1 along the range; 0 when the range is empty.
    float normalizedValue() const;
    void SetNormalizedValue(float n);

    void Awake() override;
    void OnPointerDown(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;

private:
    void Set(float v, bool notify);
    float Clamp(float v) const;
    void UpdateVisuals();
    void MoveTo(const PointerEventData& e);

    float min_ = 0.f, max_ = 1.f, value_ = 0.f;
    bool whole_ = false;
};

}  // namespace pileup
