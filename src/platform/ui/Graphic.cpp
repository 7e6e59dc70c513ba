/*
 * Supplies the values drawing needs from graphics and text: the tint of a linked Selectable, the
 * two halves of a text anchor, the font to use and the size after shrinking. Results are computed
 * on each call from the current fields, with nothing cached.
 */
#include "platform/ui/Graphic.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/gfx/Font.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"

namespace pileup {

Vec4 Graphic::StateTint() const {
    Selectable* s = tintedBy_.get();
    // The link back to the Selectable can be out of date, so the tint counts only while that
    // Selectable is enabled and still targets this graphic. Otherwise white leaves the colour
    // unchanged.
    if (!s || !s->enabled() || s->targetGraphic() != this) return Vec4(1.f);
    return s->CurrentTint();
}

void Graphic::Awake() {
    if (!GetComponent<RectTransform>()) gameObject()->AddComponent<RectTransform>();
}

HAlign HorizontalOf(TextAnchor a) {
    switch (a) {
        case TextAnchor::UpperLeft:
        case TextAnchor::MiddleLeft:
        case TextAnchor::LowerLeft: return HAlign::Left;
        case TextAnchor::UpperRight:
        case TextAnchor::MiddleRight:
        case TextAnchor::LowerRight: return HAlign::Right;
        default: return HAlign::Center;
    }
}

VAlign VerticalOf(TextAnchor a) {
    switch (a) {
        case TextAnchor::UpperLeft:
        case TextAnchor::UpperCenter:
        case TextAnchor::UpperRight: return VAlign::Top;
        case TextAnchor::LowerLeft:
        case TextAnchor::LowerCenter:
        case TextAnchor::LowerRight: return VAlign::Bottom;
        default: return VAlign::Middle;
    }
}

std::shared_ptr<Font> Text::ResolvedFont() const { return font ? font : Font::Default(bold); }

float Text::FittedFontSize(Vec2 box) const {
    if (!autoShrink || text.empty() || fontSize <= 0.f) return fontSize;
    auto f = ResolvedFont();
    if (!f) return fontSize;
    Vec2 m = f->Measure(text, fontSize, lineSpacing);  // sizes scale linearly with the em
    float k = 1.f;
    // Width counts only without wrapping. At size 48, text measuring 400x60 in a 200x50 box gives
    // min(0.5, 0.83) = 0.5, so size 24.
    if (!wrap && m.x > box.x && m.x > 0.f) k = std::min(k, box.x / m.x);
    if (m.y > box.y && m.y > 0.f) k = std::min(k, box.y / m.y);
    // The inner min keeps the floor from enlarging text: a fontSize of 10 with a minimum of 12
    // stays at 10.
    return std::max(std::min(minFontSize, fontSize), fontSize * k);
}

}  // namespace pileup
