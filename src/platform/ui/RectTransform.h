#pragma once
// The rectangle of a UI element inside its parent's rectangle.
//
// Units are canvas units (the canvas's reference pixels), y up. The element's size is the part of
// the parent spanned by the anchors plus sizeDelta; its pivot sits at the anchors' reference point
// (anchors lerped by the pivot) plus anchoredPosition. The object's Transform adds local scale
// and rotation about z (degrees, counter-clockwise), both about the pivot; its localPosition is
// not used by the layout. Children are laid out and drawn in sibling order, later on top.
//
// Screen coordinates here are Input's: pixels, origin bottom-left, y up, for Input::screenSize().
#include <string>

#include "platform/core/MathTypes.h"
#include "platform/ui/UIBehaviour.h"
#include "platform/ui/UIGeometry.h"

namespace pileup {

class Canvas;
class GameObject;
class Transform;

class RectTransform : public UIBehaviour {
public:
    UIKind uiKind() const override { return UIKind::Rect; }

    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0.f};
    Vec2 sizeDelta{100.f, 100.f};

    void SetAnchors(Vec2 min, Vec2 max) {
        anchorMin = min;
        anchorMax = max;
    }
    // Fills the parent, less `inset` canvas units on every side.
    void Stretch(float inset = 0.f);
    // Fixed size, anchored and pivoted at one point of the parent (0..1 each way).
    void Place(Vec2 anchorAndPivot, Vec2 position, Vec2 size);

    // The own rectangle in local units, relative to the pivot (as laid out for the current screen).
    UIRect rect() const;
    // The canvas at the root of this element's tree, or null when it is not under a canvas.
    Canvas* rootCanvas() const;

    // Screen point -> local point relative to the pivot. False when the element is not laid out
    // (no canvas, hidden world label) or is scaled to nothing.
    bool ScreenPointToLocal(Vec2 screen, Vec2& local) const;
    Vec2 LocalPointToScreen(Vec2 local) const;
    // Corners on the screen: bottom-left, top-left, top-right, bottom-right.
    void GetScreenCorners(Vec2 out[4]) const;
    // Bounds of the corners on the screen, and the pivot's screen position.
    UIRect ScreenRect() const;
    Vec2 ScreenCenter() const;
    bool ContainsScreenPoint(Vec2 screen) const;
};

// Creates a scene object with a RectTransform (the way UI objects are made in code).
GameObject* CreateUIObject(std::string name, Transform* parent = nullptr);

// The usual helper names for the conversions above.
namespace RectTransformUtility {
bool ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vec2 screen, Vec2& local);
bool RectangleContainsScreenPoint(const RectTransform* rect, Vec2 screen);
}  // namespace RectTransformUtility

}  // namespace pileup
