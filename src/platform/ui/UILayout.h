#pragma once
// The layout walk shared by the event system and the draw pass: canvases in draw order, each
// element's rectangle in frame pixels (top-left origin, y down, as Draw2D counts) before its own
// scale and rotation, and the map from that frame to the final frame pixels.
#include "platform/gfx/Draw2D.h"
#include "platform/ui/UIGeometry.h"

namespace pileup {

class Canvas;
class CanvasGroup;
class GameObject;
class Graphic;
class RectTransform;
class Selectable;

struct UIElement {
    GameObject* go = nullptr;
    RectTransform* rect = nullptr;  // null: fills its parent
    Graphic* graphic = nullptr;     // the first enabled graphic
    Selectable* selectable = nullptr;
    CanvasGroup* group = nullptr;
    Canvas* canvas = nullptr;  // a canvas on this object (root or nested)
    Canvas* rootCanvas = nullptr;

    Rect rectPx;        // in the pre-transform frame (see above)
    Vec2 pivotPx{0.f};  // pivot, same frame
    Vec2 localScale{1.f};
    float rotationDeg = 0.f;  // clockwise on screen (Draw2D's sense)
    bool hasLocalTransform = false;
    Affine2D toFrame;         // pre-transform frame -> final frame pixels (includes own scale/turn)
    Affine2D parentToFrame;   // the parent's map (excludes own scale/turn)
    float scaleFactor = 1.f;  // pixels per canvas unit
    Vec2 frameSize{0.f};

    bool interactable = true;    // no group above (or here) makes it non-interactable
    bool blocksRaycasts = true;  // ... or lets raycasts through
};

class UIVisitor {
public:
    virtual ~UIVisitor() = default;
    // False skips the element's children (and its Leave).
    virtual bool Enter(const UIElement& e) = 0;
    virtual void Leave(const UIElement&) {}
};

// Walks every enabled root canvas (in draw order) for a frame of this size.
void WalkCanvases(Vec2 frameSize, UIVisitor& visitor);

// Lays out the one element on `go` (walking its ancestors). False when it has no canvas above,
// an ancestor is hidden (world label off screen, disabled nested canvas) or it is inactive.
bool ComputeElement(const GameObject* go, Vec2 frameSize, UIElement& out);

// Screen (bottom-left origin) <-> frame pixels (top-left origin).
inline Vec2 ScreenToFrame(Vec2 s, Vec2 frame) { return Vec2(s.x, frame.y - s.y); }
inline Vec2 FrameToScreen(Vec2 f, Vec2 frame) { return Vec2(f.x, frame.y - f.y); }

}  // namespace pileup
