/*
 * Draws the whole UI into a Draw2D and then lets components add immediate-mode drawing on top.
 * UISystem::Draw sends a DrawVisitor through the layout walk; it pushes an element's transforms
 * and opacity on Enter, draws its image or text, and pops them on Leave once the children are
 * done. The OnGUI hooks follow, with gGui pointing at the same Draw2D, and GuiLabel and GuiBox
 * work only during that time. A frame reaches Draw through OnRender when a target is set, or
 * through the overlay added by AttachUI.
 */
#include "platform/ui/UISystem.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/gfx/Draw2D.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/SceneRenderer.h"
#include "platform/gfx/Texture.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Gui.h"
#include "platform/ui/InputAction.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/UILayout.h"

namespace pileup {

namespace {

// Set only while Draw runs the OnGUI hooks, and null otherwise. It is borrowed, not owned.
Draw2D* gGui = nullptr;

Vec4 Faded(const Vec4& c, float alpha) { return Vec4(c.r, c.g, c.b, c.a * alpha); }

Rect Offset(const Rect& r, Vec2 d) { return Rect{r.x + d.x, r.y + d.y, r.w, r.h}; }

// The largest centred square, so icons are not stretched: a 200 x 80 rectangle gives an 80 square
// starting 60 in from the left.
Rect FitSquare(const Rect& r) {
    float s = std::min(r.w, r.h);
    return Rect{r.x + (r.w - s) * 0.5f, r.y + (r.h - s) * 0.5f, s, s};
}

Rect FitAspect(const Rect& r, float aspect) {  // aspect = w / h
    if (aspect <= 0.f) return r;
    // Tries the full width first and falls back to the full height. For aspect 1 in 200 x 100, the
    // height would be 200, so the result is 100 x 100, centred.
    float w = r.w, h = r.w / aspect;
    if (h > r.h) {
        h = r.h;
        w = r.h * aspect;
    }
    return Rect{r.x + (r.w - w) * 0.5f, r.y + (r.h - h) * 0.5f, w, h};
}

// The filled shape alone (also used for its shadow).
void DrawShape(Draw2D& d, const UIImage& img, const Rect& r, const Vec4& c, float sf, float fill, bool withOutline,
               const Vec4& outline) {
    const float ow = withOutline ? img.outlineWidth * sf : 0.f;
    const Vec2 center = r.center();
    const bool radial = img.fillMethod == FillMethod::Radial360;
    switch (img.shape) {
        case ImageShape::Plain: d.FillRect(r, c); break;
        case ImageShape::RoundedPanel: {
            // At most half the shorter side: radius 40 at scale 2 is 80, cut to 50 in a 300 x 100
            // panel.
            float radius = std::min(img.cornerRadius * sf, std::min(r.w, r.h) * 0.5f);
            d.FillRoundedRect(r, std::max(radius, 0.f), c, ow, outline);
            break;
        }
        case ImageShape::Circle: {
            float rad = std::min(r.w, r.h) * 0.5f;
            // A radial circle is a pie in the shorter side's circle, drawn without the outline;
            // fill 0.25 sweeps 90 degrees.
            if (radial) {
                d.FillPie(center, rad, c, -90.f, 360.f * fill);
            } else {
                d.FillEllipse(center, Vec2(r.w, r.h) * 0.5f, 0.f, c);
                if (ow > 0.f) d.StrokeRing(center, rad - ow * 0.5f, ow, outline);
            }
            break;
        }
        case ImageShape::Ring: {
            float t = std::min(img.ringThickness * sf, std::min(r.w, r.h) * 0.5f);
            // The ring is stroked about its centre line, so half the thickness comes off to keep
            // the outer edge inside the box: 100 pixels with thickness 10 gives radius 45.
            float rad = std::min(r.w, r.h) * 0.5f - t * 0.5f;
            d.StrokeRing(center, rad, t, c, -90.f, radial ? 360.f * fill : 360.f);
            break;
        }
        case ImageShape::Icon: d.DrawIcon(img.icon, FitSquare(r), c); break;
        // The second colour takes the first one's alpha too, so both ends fade together.
        case ImageShape::Gradient: d.FillRectGradient(r, c, Faded(img.gradientColor, c.a)); break;
        case ImageShape::ColorGrid: d.FillColorGrid(r, img.gridX, img.gridY, img.gridColors, c); break;
        case ImageShape::Texture:
            if (img.texture) {
                Rect box = r;
                // The aspect is that of the part of the texture in use: half the width of a 256 x
                // 128 texture counts as 128 / 128 = 1. The lower bound avoids dividing by a zero
                // uv height.
                if (img.preserveAspect && img.texture->height() > 0)
                    box = FitAspect(r, img.uv.w * static_cast<float>(img.texture->width()) /
                                           std::max(1e-6f, img.uv.h * static_cast<float>(img.texture->height())));
                d.DrawImage(img.texture, box, c, img.uv);
            } else {
                d.FillRect(r, c);
            }
            break;
    }
}

// Linear fills shrink the rectangle before anything is drawn, so the shadow and outline follow the
// filled part. Radial fills are left to DrawShape.
void DrawImage(Draw2D& d, const UIImage& img, const Rect& rect, float sf) {
    const Vec4 tint = img.StateTint();
    const Vec4 c = img.color * tint;
    const float fill = std::clamp(img.fillAmount, 0.f, 1.f);
    Rect r = rect;
    if (img.fillMethod == FillMethod::Horizontal) {
        r.w *= fill;
    } else if (img.fillMethod == FillMethod::Vertical) {
        // The top edge moves down so the fill grows from the bottom: y 10, height 100 and fill
        // 0.25 give y 85, height 25.
        r.y += r.h * (1.f - fill);
        r.h *= fill;
    }
    if (img.fillMethod != FillMethod::None && fill <= 0.f) return;
    if (r.w <= 0.f || r.h <= 0.f) return;
    // Drawn first so that it lies under the shape. Its y offset is negated because offsets count
    // upwards and the frame downwards.
    if (img.shadowOffset != Vec2(0.f) && img.shadowColor.a > 0.f && c.a > 0.f) {
        Vec4 sc = Faded(img.shadowColor, c.a);
        DrawShape(d, img, Offset(r, Vec2(img.shadowOffset.x, -img.shadowOffset.y) * sf), sc, sf, fill, false, sc);
    }
    // A half-transparent image keeps its outline at full strength; a fully transparent one loses
    // it, and then nothing is drawn.
    const Vec4 outline = Faded(img.outlineColor * tint, c.a > 0.f ? 1.f : 0.f);
    if (c.a <= 0.f && (img.outlineWidth <= 0.f || outline.a <= 0.f)) return;
    DrawShape(d, img, r, c, sf, fill, true, outline);
}

void DrawTextWidget(Draw2D& d, const Text& t, const Rect& r, float sf) {
    if (t.text.empty()) return;
    auto font = t.ResolvedFont();
    if (!font) return;
    const Vec4 c = t.DrawColor();
    if (c.a <= 0.f) return;
    TextStyle st;
    // Fitting is done in canvas units and the result turned back into pixels: a box 400 wide at
    // scale 2 is fitted as 200, and a size of 20 becomes 40.
    st.size = t.FittedFontSize(Vec2(r.w, r.h) / sf) * sf;
    st.color = c;
    st.align = HorizontalOf(t.alignment);
    st.valign = VerticalOf(t.alignment);
    st.outline = t.outlineWidth * sf;
    st.outlineColor = Faded(t.outlineColor, c.a);
    st.shadowOffset = Vec2(t.shadowOffset.x, -t.shadowOffset.y) * sf;
    st.shadowColor = Faded(t.shadowColor, c.a);
    st.wrap = t.wrap;
    st.lineSpacing = t.lineSpacing;
    d.DrawText(*font, t.text, r, st);
}

// Each Enter that returns true adds one record to stack_, and the matching Leave takes it off. An
// Enter that returns false gets no Leave, so it must undo its own pushes first.
class DrawVisitor : public UIVisitor {
public:
    DrawVisitor(Draw2D& d, float dt) : d_(d), dt_(dt) {}

    bool Enter(const UIElement& e) override {
        Pushed p;
        if (e.hasLocalTransform) {
            if (e.localScale.x == 0.f || e.localScale.y == 0.f) return false;  // collapsed: nothing shows
            d_.PushTransform(e.pivotPx, e.localScale, e.rotationDeg);
            ++p.transforms;
        }
        if (Selectable* s = e.selectable) {
            // A control that stops being interactable while held eases back to 1. At 60 frames a
            // second a step closes 35 / 60 of the gap, so 1 toward 0.94 becomes about 0.965; the
            // cap of 1 stops a long frame from overshooting.
            float goal = s->IsPressed() && s->IsInteractable() ? s->pressedScale : 1.f;
            // Eases in about 60 ms; snaps once close.
            s->visualScale += (goal - s->visualScale) * std::min(1.f, dt_ * 35.f);
            if (std::fabs(s->visualScale - goal) < 1e-3f) s->visualScale = goal;
            // Pushed after the local transform, so it acts inside it and about the centre, not the
            // pivot. UIElement::toFrame does not include it.
            if (s->visualScale != 1.f) {
                d_.PushTransform(e.rectPx.center(), s->visualScale);
                ++p.transforms;
            }
        }
        if (e.group && e.group->alpha() < 1.f) {
            if (e.group->alpha() <= 0.f) {
                // The transforms pushed above would otherwise stay on and shift everything drawn
                // later.
                Pop(p);
                return false;
            }
            d_.PushOpacity(e.group->alpha());
            ++p.opacity;
        }
        if (Graphic* g = e.graphic) {
            if (auto* img = dynamic_cast<UIImage*>(g))
                DrawImage(d_, *img, e.rectPx, e.scaleFactor);
            else if (auto* t = dynamic_cast<Text*>(g))
                DrawTextWidget(d_, *t, e.rectPx, e.scaleFactor);
        }
        // Counts elements without a graphic too, but not those hidden by zero scale or zero
        // opacity.
        ++count;
        stack_.push_back(p);
        return true;
    }

    void Leave(const UIElement&) override {
        Pop(stack_.back());
        stack_.pop_back();
    }

    int count = 0;

private:
    struct Pushed {
        int transforms = 0;
        int opacity = 0;
    };
    // Undoes the pushes in reverse: opacity went on last, so it comes off first.
    void Pop(const Pushed& p) {
        for (int i = 0; i < p.opacity; ++i) d_.PopOpacity();
        for (int i = 0; i < p.transforms; ++i) d_.PopTransform();
    }

    Draw2D& d_;
    float dt_;
    std::vector<Pushed> stack_;
};

// Starts at -1 so that a first draw in frame 0 already counts as new.
int64_t gLastDrawFrame = -1;

}  // namespace

UISystem& UISystem::Get() {
    static UISystem s;
    return s;
}

// The time step is unscaled, so presses still animate when game time is slowed or stopped. A
// second draw in the same frame uses a step of 0 and leaves the scales as they are.
void UISystem::Draw(Draw2D& d) {
    // Press animations advance once per frame, however many times the frame is drawn.
    float dt = Time::frameCount() != gLastDrawFrame ? Time::unscaledDeltaTime() : 0.f;
    gLastDrawFrame = Time::frameCount();
    DrawVisitor v(d, dt);
    WalkCanvases(d.size(), v);
    lastElements_ = v.count;

    // The loop runs over its own list, so a hook may add components without upsetting it; those
    // wait until the next draw. The check inside skips any that an earlier hook marked for
    // destruction.
    std::vector<Component*> list = World::Get().allComponents();
    gGui = &d;
    for (Component* c : list) {
        if (c->IsDestroyPending() || !c->isActiveAndEnabled()) continue;
        if (auto* g = dynamic_cast<IGuiDrawer*>(c)) g->OnGUI();
    }
    gGui = nullptr;
}

// Leave the target null when AttachUI is in use, or the UI is drawn twice.
void UISystem::OnRender() {
    if (target_) Draw(*target_);
}

void InstallUI() {
    Engine& e = Engine::Get();
    e.AddSystem(&InputSystem::Get());
    e.AddSystem(&EventSystem::Get());
    e.AddSystem(&UISystem::Get());
}

// The overlay passes its own Draw2D, so no target has to be set.
int AttachUI(SceneRenderer& renderer, int order) {
    return renderer.AddOverlay([](Draw2D& d) { UISystem::Get().Draw(d); }, order);
}

bool InGuiPass() { return gGui != nullptr; }

// No canvas scale is applied: the rectangle and font size go to Draw2D as given.
void GuiLabel(const Rect& rect, std::string_view text, const GuiStyle& style) {
    if (!gGui || text.empty()) return;
    auto font = Font::Default(style.bold);
    if (!font) return;
    TextStyle st;
    st.size = style.fontSize;
    st.color = style.textColor;
    st.align = HorizontalOf(style.alignment);
    st.valign = VerticalOf(style.alignment);
    st.outline = style.outline;
    st.outlineColor = style.outlineColor;
    st.wrap = style.wordWrap;
    gGui->DrawText(*font, text, rect, st);
}

void GuiBox(const Rect& rect, const Vec4& color, float cornerRadius) {
    if (!gGui) return;
    if (cornerRadius > 0.f)
        gGui->FillRoundedRect(rect, cornerRadius, color);
    else
        gGui->FillRect(rect, color);
}

}  // namespace pileup
