/*
 * Turns the canvas hierarchy into pixel rectangles and the maps that place them in the final
 * frame. WalkCanvases goes down from each root canvas and reports elements to a visitor, while
 * ComputeElement climbs from one object to its topmost canvas and lays out just that chain. Both
 * use RootElement for the start and ChildElement for each step, so a layout rule changed there
 * reaches both. A child is laid out from its parent's finished UIElement, which carries the scale,
 * frame size, map and group flags, so parents must come first. The only state kept between calls
 * is the projection function.
 */
#include "platform/ui/UILayout.h"

#include <cmath>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Screen.h"
#include "platform/gfx/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/SafeArea.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/WorldSpaceLabel.h"

namespace pileup {

namespace {

// A function-local static is built on first use, so a projection can be set even while other
// globals are still being initialised.
WorldToScreenFn& Projection() {
    static WorldToScreenFn fn;
    return fn;
}

struct Parts {
    RectTransform* rect = nullptr;
    Graphic* graphic = nullptr;
    Selectable* selectable = nullptr;
    CanvasGroup* group = nullptr;
    Canvas* canvas = nullptr;
    WorldSpaceLabel* label = nullptr;
    SafeArea* safe = nullptr;
};

// The first component of a kind wins. A RectTransform and a Canvas count even when disabled:
// ChildElement has to see a disabled nested canvas in order to hide its subtree. The static_casts
// trust uiKind, so a class that reports a kind must derive from the matching type.
Parts Classify(const GameObject* go) {
    Parts p;
    for (auto& c : go->components()) {
        // A component marked for destruction can still be listed; passing over it lets a later one
        // of the same kind take its place.
        if (c->IsDestroyPending()) continue;
        auto* u = dynamic_cast<UIBehaviour*>(c.get());
        if (!u) continue;
        switch (u->uiKind()) {
            case UIKind::Rect:
                if (!p.rect) p.rect = static_cast<RectTransform*>(u);
                break;
            case UIKind::Graphic:
                if (!p.graphic && u->enabled()) p.graphic = static_cast<Graphic*>(u);
                break;
            case UIKind::Selectable:
                if (!p.selectable && u->enabled()) p.selectable = static_cast<Selectable*>(u);
                break;
            case UIKind::Group:
                if (!p.group && u->enabled()) p.group = static_cast<CanvasGroup*>(u);
                break;
            case UIKind::Canvas:
                if (!p.canvas) p.canvas = static_cast<Canvas*>(u);
                break;
            case UIKind::WorldLabel:
                if (!p.label && u->enabled()) p.label = static_cast<WorldSpaceLabel*>(u);
                break;
            case UIKind::SafeArea:
                if (!p.safe && u->enabled()) p.safe = static_cast<SafeArea*>(u);
                break;
            case UIKind::Other: break;
        }
    }
    return p;
}

// Flags combine with AND on the way down, so an interactable group under a non-interactable one
// stays non-interactable, unless ignoreParentGroups makes it start afresh.
void ApplyGroup(UIElement& e, const CanvasGroup* g, bool parentInteractable, bool parentBlocks) {
    if (!g) {
        e.interactable = parentInteractable;
        e.blocksRaycasts = parentBlocks;
    } else if (g->ignoreParentGroups) {
        e.interactable = g->interactable;
        e.blocksRaycasts = g->blocksRaycasts;
    } else {
        e.interactable = parentInteractable && g->interactable;
        e.blocksRaycasts = parentBlocks && g->blocksRaycasts;
    }
}

void Fill(UIElement& e, GameObject* go, const Parts& p) {
    e.go = go;
    e.rect = p.rect;
    e.graphic = p.graphic;
    e.selectable = p.selectable;
    e.group = p.group;
    e.canvas = p.canvas;
}

// False drops the whole canvas. The root's own local scale and rotation are not applied: its
// toFrame stays the identity.
bool RootElement(Canvas* cv, Vec2 frame, UIElement& e) {
    GameObject* go = cv->gameObject();
    Parts p = Classify(go);
    e = UIElement{};
    Fill(e, go, p);
    e.canvas = cv;
    e.rootCanvas = cv;
    e.frameSize = frame;
    e.scaleFactor = cv->ScaleFactorFor(frame);
    // The negated comparison also rejects NaN, which would otherwise spread into every rectangle
    // below.
    if (!(e.scaleFactor > 0.f) || !std::isfinite(e.scaleFactor)) return false;
    Vec2 pivot = p.rect ? p.rect->pivot : Vec2(0.5f);
    if (cv->renderMode == CanvasRenderMode::ScreenSpaceOverlay) {
        e.rectPx = Rect{0.f, 0.f, frame.x, frame.y};
        // The pivot counts y upwards and the frame downwards: pivot y 0 in a frame 1920 high lands
        // at 1920, the bottom edge.
        e.pivotPx = Vec2(pivot.x * frame.x, (1.f - pivot.y) * frame.y);
    } else {
        Vec2 s;
        if (!WorldToScreen(go->transform().position(), frame, s)) return false;
        // The size comes from sizeDelta alone, as there is no parent to stretch in: 200 x 50 units
        // at scale 2 give 400 x 100 pixels.
        Vec2 size = (p.rect ? p.rect->sizeDelta : Vec2(100.f)) * e.scaleFactor;
        e.pivotPx = ScreenToFrame(s, frame);
        e.rectPx = Rect{e.pivotPx.x - pivot.x * size.x, e.pivotPx.y - (1.f - pivot.y) * size.y, size.x, size.y};
    }
    ApplyGroup(e, p.group, true, true);
    return true;
}

// False hides the object and everything under it, because the callers go no deeper.
bool ChildElement(const UIElement& parent, GameObject* go, UIElement& e) {
    Parts p = Classify(go);
    if (p.canvas && !p.canvas->enabled()) return false;
    e = UIElement{};
    Fill(e, go, p);
    e.rootCanvas = parent.rootCanvas;
    e.scaleFactor = parent.scaleFactor;
    e.frameSize = parent.frameSize;
    const float sf = parent.scaleFactor;

    Vec2 amin(0.f), amax(1.f), piv(0.5f), apos(0.f), sd(0.f);
    if (p.rect) {
        amin = p.rect->anchorMin;
        amax = p.rect->anchorMax;
        piv = p.rect->pivot;
        apos = p.rect->anchoredPosition;
        sd = p.rect->sizeDelta;
    }
    const Rect& P = parent.rectPx;
    // Anchors take a share of the parent and sizeDelta adds to it. With a parent 1000 pixels wide,
    // anchors at 0.25 and 0.75, sizeDelta -20 and scale 2, the width is 500 - 40 = 460.
    float w = (amax.x - amin.x) * P.w + sd.x * sf;
    float h = (amax.y - amin.y) * P.h + sd.y * sf;
    Vec2 ref = amin + (amax - amin) * piv;
    // In a parent at y 0 and 800 high, ref.y 0.25 gives 600 from the top; an anchoredPosition.y of
    // 10 at scale 2 then lifts it to 580.
    Vec2 pivotPx(P.x + P.w * ref.x + apos.x * sf, P.y + P.h * (1.f - ref.y) - apos.y * sf);
    if (p.label) {
        GameObject* target = p.label->target.get();
        Vec3 world = (target ? target->transform().position() : go->transform().position()) + p.label->worldOffset;
        Vec2 s;
        Affine2D inv;
        // The projected point is in final frame pixels but rectPx is measured before the parent's
        // map, hence the inverse. Anchors still set a label's size but no longer its place.
        if (!WorldToScreen(world, parent.frameSize, s) || !parent.toFrame.Invert(inv)) return false;
        pivotPx = inv.Apply(ScreenToFrame(s, parent.frameSize)) + Vec2(apos.x * sf, -apos.y * sf);
    }
    e.rectPx = Rect{pivotPx.x - piv.x * w, pivotPx.y - (1.f - piv.y) * h, w, h};
    if (Affine2D inv; p.safe && parent.toFrame.Invert(inv)) {
        // The safe area's corners, from the final frame back into the parent's frame.
        const ScreenArea safe = Screen::SafeAreaFor(parent.frameSize);
        // The y flip makes the screen's upper edge the smaller frame y, so min.x pairs with max.y
        // for the top-left corner. A turned or mirrored parent can swap the corners, which is why
        // they are sorted afterwards.
        const Vec2 a = inv.Apply(ScreenToFrame(Vec2(safe.min.x, safe.max.y), parent.frameSize));
        const Vec2 b = inv.Apply(ScreenToFrame(Vec2(safe.max.x, safe.min.y), parent.frameSize));
        // Only the part of the parent inside it: a miniature screen keeps its own place.
        const Vec2 lo = glm::max(glm::min(a, b), P.min()), hi = glm::max(lo, glm::min(glm::max(a, b), P.max()));
        // hi is never below lo, so a parent wholly outside the safe area gives an empty rectangle,
        // not a negative size.
        e.rectPx = Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
        // The pivot follows the new rectangle, since the scale and turn below are taken about it.
        pivotPx = Vec2(lo.x + piv.x * e.rectPx.w, lo.y + (1.f - piv.y) * e.rectPx.h);
    }
    e.pivotPx = pivotPx;

    const Transform& t = go->transform();
    e.localScale = Vec2(t.localScale().x, t.localScale().y);
    const Quat& q = t.localRotation();
    if (q.w != 1.f) e.rotationDeg = -math::ToEuler(q).z;  // counter-clockwise z -> clockwise on screen
    e.hasLocalTransform = e.localScale != Vec2(1.f) || e.rotationDeg != 0.f;
    e.parentToFrame = parent.toFrame;
    // The right-hand map acts first: the element's own scale and turn, then the parent's.
    e.toFrame = e.hasLocalTransform ? parent.toFrame * Affine2D::About(pivotPx, e.localScale, e.rotationDeg) : parent.toFrame;
    ApplyGroup(e, p.group, parent.interactable, parent.blocksRaycasts);
    return true;
}

// Depth first, parent before children, so children are drawn over it. Leave runs only for elements
// whose Enter returned true, which lets a visitor keep a matching stack.
void WalkTree(const UIElement& e, UIVisitor& v) {
    if (!v.Enter(e)) return;
    for (Transform* ch : e.go->transform().children()) {
        GameObject* cg = ch->gameObject();
        if (!cg->activeInHierarchy() || cg->IsDestroyPending()) continue;
        UIElement ce;
        if (ChildElement(e, cg, ce)) WalkTree(ce, v);
    }
    v.Leave(e);
}

}  // namespace

void SetWorldToScreen(WorldToScreenFn fn) { Projection() = std::move(fn); }
bool HasWorldToScreen() { return static_cast<bool>(Projection()) || Camera::main() != nullptr; }

// On failure `screen` is left untouched. A projection that was set takes precedence over the main
// camera.
bool WorldToScreen(const Vec3& world, Vec2 viewport, Vec2& screen) {
    auto& fn = Projection();
    Vec3 s;
    if (fn) {
        s = fn(world, viewport);
    } else if (Camera* cam = Camera::main()) {
        s = cam->View().WorldToScreenPoint(world, viewport);
    } else {
        return false;
    }
    if (!(s.z > 0.f) || !std::isfinite(s.x) || !std::isfinite(s.y)) return false;
    screen = Vec2(s.x, s.y);
    return true;
}

void WalkCanvases(Vec2 frameSize, UIVisitor& visitor) {
    if (frameSize.x <= 0.f || frameSize.y <= 0.f) return;
    for (Canvas* c : Canvas::ActiveCanvases()) {
        if (!c->gameObject()->activeInHierarchy() || !c->isRootCanvas()) continue;
        UIElement e;
        if (RootElement(c, frameSize, e)) WalkTree(e, visitor);
    }
}

// On failure `out` is left untouched.
bool ComputeElement(const GameObject* go, Vec2 frameSize, UIElement& out) {
    if (!go || !go->activeInHierarchy()) return false;
    std::vector<GameObject*> chain;  // go first, root last
    size_t rootAt = SIZE_MAX;
    for (const Transform* t = &go->transform(); t; t = t->parent()) {
        chain.push_back(t->gameObject());
        // Overwritten at each canvas met on the way up, so it ends at the topmost one; nested
        // canvases are then laid out as ordinary children.
        if (t->gameObject()->GetComponent<Canvas>()) rootAt = chain.size() - 1;
    }
    if (rootAt == SIZE_MAX) return false;
    Canvas* root = chain[rootAt]->GetComponent<Canvas>();
    if (!root->enabled()) return false;
    UIElement e;
    if (!RootElement(root, frameSize, e)) return false;
    // For a label in a panel in a canvas, the chain holds them at 0, 1 and 2; rootAt is 2, so 1
    // and then 0 are laid out. When `go` is the root canvas itself the loop does not run.
    for (size_t i = rootAt; i-- > 0;) {
        UIElement c;
        if (!ChildElement(e, chain[i], c)) return false;
        e = c;
    }
    out = e;
    return true;
}

}  // namespace pileup
