/*
 * Tracks pointers over a control to choose its tint, and turns clicks and drags into button and
 * slider events. Slider value changes all pass through Set, which clamps, moves the fill and
 * handle anchors, and then raises onValueChanged if asked. Pointer input reaches it through
 * MoveTo, which converts a screen position to a 0..1 fraction of the track.
 */
#include "platform/ui/Selectable.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/MathTypes.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

namespace pileup {

void Selectable::SetTargetGraphic(Graphic* g) {
    // Another Selectable may have claimed the old graphic since, so its link is cleared only if it
    // still points here.
    if (Graphic* old = targetGraphic_.get(); old && old->tintedBy_ == this) old->tintedBy_.reset();
    targetGraphic_ = g;
    if (g) g->tintedBy_ = this;
}

bool Selectable::IsInteractable() const { return interactable && isActiveAndEnabled() && GroupsAllowInteraction(gameObject()); }

Vec4 Selectable::CurrentTint() const {
    if (!IsInteractable()) return colors.disabledColor;
    if (IsPressed()) return colors.pressedColor;
    return colors.normalColor;
}

void Selectable::Awake() {
    if (!targetGraphic_) SetTargetGraphic(GetComponent<Graphic>());
}

void Selectable::OnDisable() {
    // The matching up or exit may not arrive after disabling, so stale counts would leave the
    // control looking pressed; the handlers' floor at zero absorbs late ones.
    downCount_ = insideCount_ = 0;
    visualScale = 1.f;
}

void Selectable::OnPointerDown(PointerEventData&) { ++downCount_; }
void Selectable::OnPointerUp(PointerEventData&) { downCount_ = std::max(0, downCount_ - 1); }
void Selectable::OnPointerEnter(PointerEventData&) { ++insideCount_; }
void Selectable::OnPointerExit(PointerEventData&) { insideCount_ = std::max(0, insideCount_ - 1); }

void Button::Press() {
    if (!IsInteractable()) return;
    OnAnyClick.Raise(this);
    onClick.Raise();
}

void Button::OnPointerClick(PointerEventData&) { Press(); }

float Slider::Clamp(float v) const {
    // NaN would pass straight through std::clamp, so non-finite input becomes the minimum. The
    // limits are sorted because clamp needs low before high and a slider may have them reversed.
    if (!std::isfinite(v)) v = min_;
    float lo = std::min(min_, max_), hi = std::max(min_, max_);
    v = std::clamp(v, lo, hi);
    if (whole_) v = std::nearbyint(v);
    return v;
}

void Slider::Set(float v, bool notify) {
    float nv = Clamp(v);
    // The visuals are refreshed even for an unchanged value, since the range may have moved: 5 in
    // 0..10 sits at 0.5, but at 0.25 once the maximum is 20.
    if (nv == value_) {
        UpdateVisuals();
        return;
    }
    value_ = nv;
    UpdateVisuals();
    if (notify) onValueChanged.Raise(nv);
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }
void Slider::SetMinValue(float v) {
    min_ = v;
    Set(value_, true);
}
void Slider::SetMaxValue(float v) {
    max_ = v;
    Set(value_, true);
}
void Slider::SetWholeNumbers(bool w) {
    whole_ = w;
    Set(value_, true);
}

float Slider::normalizedValue() const {
    // An empty range would divide by zero, so it reads as 0. Reversed limits still work: 7.5 from
    // 10 down to 0 gives 0.25.
    if (std::fabs(max_ - min_) <= 1e-6f * std::max(1.f, std::fabs(max_))) return 0.f;
    return std::clamp((value_ - min_) / (max_ - min_), 0.f, 1.f);
}

void Slider::SetNormalizedValue(float n) { SetValue(min_ + (max_ - min_) * n); }

void Slider::UpdateVisuals() {
    float n = normalizedValue();
    bool horizontal = direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft;
    bool reverse = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
    int axis = horizontal ? 0 : 1;
    // At 0.3 the fill spans anchors 0 to 0.3, or 0.7 to 1 when reversed; the other axis stays
    // full.
    if (RectTransform* f = fillRect.get()) {
        Vec2 mn(0.f), mx(1.f);
        if (reverse)
            mn[axis] = 1.f - n;
        else
            mx[axis] = n;
        f->anchorMin = mn;
        f->anchorMax = mx;
    }
    if (RectTransform* h = handleRect.get()) {
        Vec2 mn(0.f), mx(1.f);
        mn[axis] = mx[axis] = reverse ? 1.f - n : n;
        h->anchorMin = mn;
        h->anchorMax = mx;
    }
}

void Slider::Awake() {
    Selectable::Awake();
    UpdateVisuals();
}

void Slider::MoveTo(const PointerEventData& e) {
    const RectTransform* area = nullptr;
    // The handle's anchors are fractions of its parent, so that parent is the track to measure
    // against, then the fill's, then the slider itself.
    for (RectTransform* r : {handleRect.get(), fillRect.get()})
        if (r && r->transform().parent()) {
            area = r->transform().parent()->gameObject()->GetComponent<RectTransform>();
            if (area) break;
        }
    if (!area) area = GetComponent<RectTransform>();
    Vec2 local;
    if (!area || !area->ScreenPointToLocal(e.position, local)) return;
    UIRect r = area->rect();
    bool horizontal = direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft;
    float len = horizontal ? r.width() : r.height();
    if (len <= 0.f) return;
    float n = horizontal ? (local.x - r.min.x) / len : (local.y - r.min.y) / len;
    if (direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom) n = 1.f - n;
    SetNormalizedValue(std::clamp(n, 0.f, 1.f));
}

void Slider::OnPointerDown(PointerEventData& e) {
    // Counted even when not interactable, so the later up event has its match.
    Selectable::OnPointerDown(e);
    if (IsInteractable()) MoveTo(e);
}

void Slider::OnDrag(PointerEventData& e) {
    if (IsInteractable()) MoveTo(e);
}

}  // namespace pileup
