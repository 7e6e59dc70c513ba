#pragma once
// What the UI draws: the Graphic base (colour, raycast target, hit margins), UIImage and Text.
// Drawing itself is done by UISystem; these components only hold what to draw.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/gfx/Draw2D.h"
#include "platform/tween/Tween.h"
#include "platform/ui/UIBehaviour.h"

namespace pileup {

class Font;
class Selectable;
class Texture;

// Fadeable: Tweens::Fade(image, to, seconds) tweens the colour's alpha.
class Graphic : public UIBehaviour, public IFadeable {
public:
    UIKind uiKind() const override { return UIKind::Graphic; }

    Vec4 color{1.f};
    // Receives pointer events (even when fully transparent).
    bool raycastTarget = true;
    // Grows the hit area beyond the rectangle (negative shrinks), in canvas units:
    // x left, y bottom, z right, w top.
    Vec4 hitMargins{0.f};

    float alpha() const { return color.a; }
    float GetAlpha() const override { return color.a; }
    void SetAlpha(float a) override { color.a = a; }
    void SetColor(const Vec4& c) { color = c; }

    // The colour drawn: `color` times the state tint of the Selectable that targets this graphic.
    // Outlines and shadows are multiplied by the drawn alpha, so they fade with the colour.
    Vec4 DrawColor() const { return color * StateTint(); }
    Vec4 StateTint() const;

    void Awake() override;  // gives the object a RectTransform if it has none

private:
    friend class Selectable;
    Ref<Selectable> tintedBy_;
};

enum class ImageShape {
    Plain,         // filled rectangle
    RoundedPanel,  // cornerRadius, optional outline
    Circle,        // ellipse filling the rectangle (a circle when square)
    Ring,          // ringThickness wide, inside the rectangle
    Icon,          // Draw2D icon, fitted square in the rectangle
    Gradient,      // color at the top to gradientColor at the bottom
    Texture,       // `texture` stretched (or fitted with preserveAspect), tinted by color
    ColorGrid,     // gridColors blended across the rectangle, tinted by color (see Draw2D)
};

enum class FillMethod { None, Horizontal, Vertical, Radial360 };

class UIImage : public Graphic {
public:
    ImageShape shape = ImageShape::Plain;
    float cornerRadius = 24.f;  // canvas units
    float outlineWidth = 0.f;   // canvas units, drawn inside the edge (rounded panel, circle)
    Vec4 outlineColor{0.f, 0.f, 0.f, 1.f};
    float ringThickness = 12.f;
    Icon icon = Icon::Coin;
    Vec4 gradientColor{0.f, 0.f, 0.f, 1.f};
    std::shared_ptr<Texture> texture;
    Rect uv{0.f, 0.f, 1.f, 1.f};
    bool preserveAspect = false;
    // ColorGrid: the lines across and down (shares of the rectangle) and a colour where each
    // pair crosses, row-major from the top (see Draw2D::FillColorGrid).
    std::vector<float> gridX, gridY;
    std::vector<Vec4> gridColors;
    // A soft drop shadow under the shape (offset in canvas units, y up; zero for none).
    Vec2 shadowOffset{0.f};
    Vec4 shadowColor{0.f, 0.f, 0.f, 0.3f};

    // Partial drawing for bars and timers. Horizontal/vertical shorten the shape from the
    // left/bottom; radial sweeps clockwise from the top (circles and rings).
    FillMethod fillMethod = FillMethod::None;
    float fillAmount = 1.f;
};

// Text anchors inside the rectangle.
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

HAlign HorizontalOf(TextAnchor a);
VAlign VerticalOf(TextAnchor a);

class Text : public Graphic {
public:
    Text() { raycastTarget = false; }  // labels let presses through unless asked

    std::string text;
    float fontSize = 48.f;  // canvas units per em
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool bold = false;
    std::shared_ptr<Font> font;  // null: DejaVu Sans (Bold when `bold`)
    bool wrap = false;           // break at spaces to fit the width
    float lineSpacing = 1.f;
    // Shrinks the size (not below minFontSize) until the text fits the rectangle.
    bool autoShrink = false;
    float minFontSize = 12.f;
    // Outline and drop shadow, canvas units; shadowOffset is y up, (3, -3) casts down-right.
    float outlineWidth = 0.f;
    Vec4 outlineColor{0.f, 0.f, 0.f, 1.f};
    Vec2 shadowOffset{0.f};
    Vec4 shadowColor{0.f, 0.f, 0.f, 0.45f};

    void SetText(std::string s) { text = std::move(s); }

    // The font drawn with (the default when none is set); null when no font can be loaded.
    std::shared_ptr<Font> ResolvedFont() const;
    // The size drawn with in canvas units, after autoShrink for a box of `boxSize` canvas units.
    float FittedFontSize(Vec2 boxSize) const;
};

}  // namespace pileup
