/*
 * Sets up anchors and answers screen queries by running ComputeElement afresh on each call, so
 * nothing is cached here. Layout works in pixels with y down, while local and screen points run y
 * up in their own units, so the two point conversions flip y and apply the canvas scale. Corners,
 * bounds and hit tests build on those conversions and rect().
 */
#include "platform/ui/RectTransform.h"

#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UILayout.h"

namespace pileup {

void RectTransform::Stretch(float inset) {
    anchorMin = Vec2(0.f);
    anchorMax = Vec2(1.f);
    anchoredPosition = Vec2(0.f);
    // With the default centred pivot, an inset of 10 gives sizeDelta -20, which takes 10 off each
    // side.
    sizeDelta = Vec2(-2.f * inset);
}

void RectTransform::Place(Vec2 anchorAndPivot, Vec2 position, Vec2 size) {
    anchorMin = anchorMax = pivot = anchorAndPivot;
    anchoredPosition = position;
    sizeDelta = size;
}

UIRect RectTransform::rect() const {
    UIElement e;
    Vec2 size = sizeDelta;
    // An element that is not laid out falls back to sizeDelta. A 100 by 40 size with a centred
    // pivot gives (-50, -20) to (50, 20).
    if (ComputeElement(gameObject(), Input::screenSize(), e)) size = Vec2(e.rectPx.w, e.rectPx.h) / e.scaleFactor;
    Vec2 min = -pivot * size;
    return UIRect{min, min + size};
}

Canvas* RectTransform::rootCanvas() const {
    Canvas* found = nullptr;
    // The walk goes on past the first canvas, so the topmost of nested canvases wins.
    for (const Transform* t = &transform(); t; t = t->parent())
        if (Canvas* c = t->gameObject()->GetComponent<Canvas>()) found = c;
    return found;
}

bool RectTransform::ScreenPointToLocal(Vec2 screen, Vec2& local) const {
    Vec2 frame = Input::screenSize();
    UIElement e;
    Affine2D inv;
    if (!ComputeElement(gameObject(), frame, e) || !e.toFrame.Invert(inv)) return false;
    // Undoes scale and rotation first; only then is the offset from the pivot meaningful.
    Vec2 p = inv.Apply(ScreenToFrame(screen, frame)) - e.pivotPx;
    local = Vec2(p.x, -p.y) / e.scaleFactor;
    return true;
}

Vec2 RectTransform::LocalPointToScreen(Vec2 local) const {
    Vec2 frame = Input::screenSize();
    UIElement e;
    // Zero is also a real screen point, so this result alone doesn't reveal a missing layout.
    if (!ComputeElement(gameObject(), frame, e)) return Vec2(0.f);
    Vec2 p = e.pivotPx + Vec2(local.x, -local.y) * e.scaleFactor;
    return FrameToScreen(e.toFrame.Apply(p), frame);
}

void RectTransform::GetScreenCorners(Vec2 out[4]) const {
    UIRect r = rect();
    out[0] = LocalPointToScreen(r.min);
    out[1] = LocalPointToScreen(Vec2(r.min.x, r.max.y));
    out[2] = LocalPointToScreen(r.max);
    out[3] = LocalPointToScreen(Vec2(r.max.x, r.min.y));
}

UIRect RectTransform::ScreenRect() const {
    Vec2 c[4];
    GetScreenCorners(c);
    UIRect r{c[0], c[0]};
    // A rotated element gets its upright bounds: a 100 pixel square at 45 degrees measures about
    // 141 across.
    for (auto& p : c) {
        r.min = glm::min(r.min, p);
        r.max = glm::max(r.max, p);
    }
    return r;
}

Vec2 RectTransform::ScreenCenter() const { return LocalPointToScreen(rect().center()); }

bool RectTransform::ContainsScreenPoint(Vec2 screen) const {
    Vec2 local;
    return ScreenPointToLocal(screen, local) && rect().Contains(local);
}

GameObject* CreateUIObject(std::string name, Transform* parent) {
    GameObject* go = GameObject::Create(std::move(name), parent);
    if (!go->GetComponent<RectTransform>()) go->AddComponent<RectTransform>();
    return go;
}

namespace RectTransformUtility {
bool ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vec2 screen, Vec2& local) {
    return rect && rect->ScreenPointToLocal(screen, local);
}
bool RectangleContainsScreenPoint(const RectTransform* rect, Vec2 screen) { return rect && rect->ContainsScreenPoint(screen); }
}  // namespace RectTransformUtility

}  // namespace pileup
