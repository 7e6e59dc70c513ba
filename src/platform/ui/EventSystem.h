#pragma once
#include <functional>
// Pointer events for UI widgets. Every finger is its own pointer (the mouse is finger 0).
//
// Each frame (OnInput, before Update) the system hit-tests every pointer against the raycast
// targets of the enabled canvases: the top-most one wins (higher canvas sortingOrder first, then
// later in hierarchy order). The event goes to the nearest object from the hit upward that has an
// enabled component implementing the handler; every such component on that object gets it.
//
//   press    enter (see below), down; the object that took the down (or else the click handler)
//            becomes pointerPress; the nearest drag handler becomes pointerDrag.
//   move     enter / exit as the object under the finger changes; once the finger has moved
//            pixelDragThreshold pixels from the press, begin-drag then drag to pointerDrag on
//            every frame it moves (a pointerPress that is not the drag object gets its up then
//            and loses the click).
//   release  up to pointerPress; click when the release is over the same click handler;
//            end-drag when dragging; exit for everything entered.
//
// Enter and exit go to every object on the path from the hit up to the canvas (an object is
// "entered" while a finger is over it or one of its children), so sliding between a button and
// its own label sends nothing. There is no hover: a finger enters on press and exits on lift.
//
// Inactive objects and disabled components get nothing. A hit under a non-interactable canvas
// group is swallowed: no down, click, drag or enter reaches anything. Ups, end-drags and exits
// still reach objects that got the matching down, begin-drag or enter, so pairs stay balanced.
//
// Positions in PointerEventData are screen pixels as Input counts them: origin bottom-left, y up.
#include <memory>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/MathTypes.h"
#include "platform/core/Object.h"

namespace pileup {

class GameObject;
class Graphic;

struct PointerEventData {
    int pointerId = 0;        // the finger
    Vec2 position{0.f};       // now
    Vec2 delta{0.f};          // since the last frame this pointer was processed
    Vec2 pressPosition{0.f};  // where it went down
    float pressTime = 0.f;    // unscaled time of the press
    bool dragging = false;
    bool eligibleForClick = false;
    bool useDragThreshold = true;
    Ref<GameObject> pointerEnter;           // the raw object under the pointer
    Ref<GameObject> pointerPress;           // the object that took the down (or the click handler)
    Ref<GameObject> rawPointerPress;        // the raw object hit at the press
    Ref<GameObject> pointerDrag;            // the object that takes drag events
    Ref<GameObject> pointerCurrentRaycast;  // the graphic's object hit this frame (null: none)
    Ref<GameObject> pointerPressRaycast;    // ... at the press
};

class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& eventData) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& eventData) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& eventData) = 0;
};
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& eventData) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& eventData) = 0;
};
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& eventData) = 0;
};
class IPointerEnterHandler {
public:
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData& eventData) = 0;
};
class IPointerExitHandler {
public:
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData& eventData) = 0;
};

struct RaycastResult {
    Ref<GameObject> gameObject;  // the graphic's object
    Graphic* graphic = nullptr;
    int sortingOrder = 0;
    bool interactable = true;  // false under a non-interactable group: swallowed
};

class EventSystem : public EngineSystem {
public:
    static EventSystem& Get();

    float pixelDragThreshold = 10.f;  // screen pixels
    // While this answers true (a full-screen ad is up) the UI gets no presses; fingers already
    // down are let go, so nothing stays pressed underneath.
    std::function<bool()> blockInput;

    // Raycast targets under a screen point (Input's coordinates), top-most first.
    std::vector<RaycastResult> RaycastAll(Vec2 screen) const;
    // The top-most one's object, or null.
    GameObject* Raycast(Vec2 screen) const;
    bool IsPointerOverGameObject(int pointerId) const;  // a tracked finger is over a target
    // The data of a finger that is down, or null.
    const PointerEventData* PointerData(int pointerId) const;

    void OnInput() override;
    // Drops every pointer without sending anything (tests, scene resets).
    void Reset();
    void OnReset() override { Reset(); }

    EventSystem();
    ~EventSystem() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pileup
