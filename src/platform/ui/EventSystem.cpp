/*
 * Turns each frame's touches into press, drag, click, enter and exit calls on UI components.
 * OnInput keeps one PointerState per finger id and takes it through Press, then UpdateHover and
 * Drag on later frames, then Release, after which the entry is erased. Hit tests for these steps
 * go through Top, which searches a cached target list gathered by walking the canvases. The cache
 * is marked stale when a frame's touches are processed and again whenever a handler has run, so
 * the next test sees the current UI.
 */
#include "platform/ui/EventSystem.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/core/Time.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/UILayout.h"

namespace pileup {

namespace {

// One hittable graphic as it stood when the canvases were walked. The hit rectangle is in the
// element's own untransformed space, so a frame point must go through inv before it is compared.
struct Target {
    Ref<GameObject> go;
    Graphic* graphic = nullptr;
    Affine2D inv;
    Rect hit;
    int sortingOrder = 0;
    bool interactable = true;
};

class TargetCollector : public UIVisitor {
public:
    explicit TargetCollector(std::vector<Target>& out) : out_(out) {}
    bool Enter(const UIElement& e) override {
        Graphic* g = e.graphic;
        // A group that lets raycasts through removes the graphic from the list entirely, so what
        // lies below can be hit. A non-interactable one is still listed, with its flag, because it
        // has to swallow the press.
        if (!g || !g->raycastTarget || !e.blocksRaycasts) return true;
        Target t;
        // A transform without an inverse, such as one scaled to zero, covers no area and cannot be
        // hit.
        if (!e.toFrame.Invert(t.inv)) return true;
        Vec4 m = g->hitMargins * e.scaleFactor;  // left, bottom, right, top
        // The top margin moves y and the bottom one only adds height, because y grows downward
        // here. A rectangle at (100, 200) sized 50x20 with margins 1, 2, 3, 4 and scale 2 becomes
        // (98, 192) sized 58x32.
        t.hit = Rect{e.rectPx.x - m.x, e.rectPx.y - m.w, e.rectPx.w + m.x + m.z, e.rectPx.h + m.y + m.w};
        // Negative margins larger than the rectangle leave nothing to hit.
        if (t.hit.w < 0.f || t.hit.h < 0.f) return true;
        t.go = e.go;
        t.graphic = g;
        t.sortingOrder = e.rootCanvas ? e.rootCanvas->sortingOrder : 0;
        t.interactable = e.interactable;
        out_.push_back(std::move(t));
        return true;
    }

private:
    std::vector<Target>& out_;
};

template <class H>
bool HasHandler(const GameObject* go) {
    for (auto& c : go->components())
        if (!c->IsDestroyPending() && c->isActiveAndEnabled() && dynamic_cast<H*>(c.get())) return true;
    return false;
}

// Nearest object from `go` upward (active ones) with an enabled H.
template <class H>
GameObject* FindHandler(GameObject* go) {
    for (Transform* t = go ? &go->transform() : nullptr; t; t = t->parent()) {
        GameObject* g = t->gameObject();
        if (g->activeInHierarchy() && HasHandler<H>(g)) return g;
    }
    return nullptr;
}

// One object on the path under a finger. It stays on the path with entered false while the hit is
// non-interactable, and then gets no exit either, since it never got an enter.
struct Hover {
    Ref<GameObject> go;
    bool entered = false;
};

struct PointerState {
    PointerEventData data;
    std::vector<Hover> hovered;  // the path under the finger, deepest first
};

}  // namespace

struct EventSystem::Impl {
    std::map<int, PointerState> pointers;
    std::set<int> blocked;  // fingers that were down under a full-screen ad: ignored until they lift
    std::vector<Target> targets;
    bool targetsDirty = true;
    // The screen size the targets were built for; Top converts points with this same size so both
    // agree.
    Vec2 frame{0.f};

    void Rebuild(Vec2 f) {
        frame = f;
        targets.clear();
        TargetCollector c(targets);
        WalkCanvases(f, c);
        targetsDirty = false;
    }
    void EnsureTargets() {
        if (targetsDirty) Rebuild(Input::screenSize());
    }

    RaycastResult Top(Vec2 screen) {
        EnsureTargets();
        Vec2 p = ScreenToFrame(screen, frame);
        // Targets are stored in walk order, so searching from the back finds the top-most first.
        for (size_t i = targets.size(); i-- > 0;) {
            const Target& t = targets[i];
            // An entry can outlive its object or the object's active state, so both are checked
            // again at the time of the test.
            if (!t.go || !t.go->activeInHierarchy()) continue;
            if (t.hit.Contains(t.inv.Apply(p))) return RaycastResult{t.go, t.graphic, t.sortingOrder, t.interactable};
        }
        return RaycastResult{};
    }

    // Calls `fn` on every enabled H on `go`; true when one ran. Components are listed first so a
    // handler that adds or removes components does not upset the loop.
    template <class H, class F>
    bool Execute(GameObject* go, F&& fn) {
        if (!Alive(go) || !go->activeInHierarchy()) return false;
        std::vector<Ref<Component>> list;
        for (auto& c : go->components())
            if (!c->IsDestroyPending() && dynamic_cast<H*>(c.get())) list.emplace_back(c.get());
        bool any = false;
        for (auto& r : list) {
            Component* c = r.get();
            // An earlier handler in this same loop may have destroyed or disabled this component.
            if (!c || c->IsDestroyPending() || !c->isActiveAndEnabled()) continue;
            fn(*dynamic_cast<H*>(c));
            any = true;
        }
        if (any) targetsDirty = true;  // a handler may have changed the UI
        return any;
    }

    void Exit(PointerState& s, GameObject* go) {
        Execute<IPointerExitHandler>(go, [&](IPointerExitHandler& h) { h.OnPointerExit(s.data); });
    }

    // Moves the pointer's path to the new hit by comparing the old and new parent chains. Objects
    // in both keep their entered state and hear nothing: going from a label to its button sends an
    // exit to the label alone. Exits are sent before enters.
    void UpdateHover(PointerState& s, const RaycastResult& hit) {
        PointerEventData& d = s.data;
        d.pointerCurrentRaycast = hit.gameObject;
        GameObject* target = hit.gameObject.get();
        std::vector<GameObject*> chain;
        for (Transform* t = target ? &target->transform() : nullptr; t; t = t->parent()) chain.push_back(t->gameObject());

        std::vector<Hover> old = std::move(s.hovered);
        s.hovered.clear();
        for (auto& h : old) {
            GameObject* g = h.go.get();
            if (g && std::find(chain.begin(), chain.end(), g) != chain.end()) continue;
            if (g && h.entered) Exit(s, g);
        }
        // Set between the two loops, so exit handlers still read the previous object and enter
        // handlers read the new one.
        d.pointerEnter = target;
        for (GameObject* g : chain) {
            auto it = std::find_if(old.begin(), old.end(), [&](const Hover& h) { return h.go.get() == g; });
            Hover h{g, it != old.end() && it->entered};
            // An object already on the path gets its enter later, if its group becomes
            // interactable while the finger stays there.
            if (!h.entered && hit.interactable) {
                h.entered = true;
                Execute<IPointerEnterHandler>(g, [&](IPointerEnterHandler& x) { x.OnPointerEnter(d); });
            }
            s.hovered.push_back(std::move(h));
        }
    }

    void ExitAll(PointerState& s) {
        auto old = std::move(s.hovered);
        // The path is emptied before the handlers run, so each entered object gets at most one
        // exit from it.
        s.hovered.clear();
        s.data.pointerEnter.reset();
        for (auto& h : old)
            if (GameObject* g = h.go.get(); g && h.entered) Exit(s, g);
    }

    // Starts a pointer: resets the per-press data, sends enters, then the down. The reset comes
    // first so that a down handler can change it, for example clear useDragThreshold to make the
    // drag start on the first movement.
    void Press(PointerState& s) {
        PointerEventData& d = s.data;
        d.eligibleForClick = true;
        d.delta = Vec2(0.f);
        d.dragging = false;
        d.useDragThreshold = true;
        d.pressPosition = d.position;
        d.pressTime = Time::unscaledTime();
        RaycastResult hit = Top(d.position);
        d.pointerPressRaycast = hit.gameObject;
        UpdateHover(s, hit);
        GameObject* go = hit.gameObject.get();
        GameObject* pressed = nullptr;
        GameObject* drag = nullptr;
        if (go && hit.interactable) {
            pressed = FindHandler<IPointerDownHandler>(go);
            if (pressed) {
                // The data names the receiver before the call, as handlers may read it.
                d.pointerPress = pressed;
                d.rawPointerPress = go;
                Execute<IPointerDownHandler>(pressed, [&](IPointerDownHandler& h) { h.OnPointerDown(d); });
            } else {
                // With no down handler on the path, the click handler is remembered instead,
                // because Release clicks only the object held in pointerPress.
                pressed = FindHandler<IPointerClickHandler>(go);
            }
            drag = FindHandler<IDragHandler>(go);
        }
        // Written after the down handler has run, so a value it assigned to any of these three
        // fields is replaced.
        d.pointerPress = pressed;
        d.rawPointerPress = go;
        d.pointerDrag = drag;
    }

    void Drag(PointerState& s, float threshold) {
        PointerEventData& d = s.data;
        GameObject* drag = d.pointerDrag.get();
        if (!drag) return;
        // The distance is measured from the press point, not from the last frame, so slow movement
        // adds up. With a threshold of 10, a press at (100, 100) starts dragging at (106, 108),
        // exactly 10 away.
        if (!d.dragging && (!d.useDragThreshold || glm::length(d.position - d.pressPosition) >= threshold)) {
            Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(d); });
            d.dragging = true;
        }
        if (!d.dragging) return;
        // When a scrolling parent takes over from a pressed button, the button gets its up now.
        // Clearing pointerPress keeps Release from sending a second one, and the click is dropped.
        if (d.pointerPress.get() != drag) {
            if (GameObject* p = d.pointerPress.get())
                Execute<IPointerUpHandler>(p, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
            d.eligibleForClick = false;
            d.pointerPress.reset();
            d.rawPointerPress.reset();
        }
        // Read again because the handlers above may have cleared pointerDrag or destroyed its
        // object.
        if ((drag = d.pointerDrag.get())) Execute<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(d); });
    }

    // Ends a pointer in a fixed order: up, click, end-drag, exits. A cancelled release uses an
    // empty hit, which rules out the click while the other calls still go out.
    void Release(PointerState& s, bool canceled) {
        PointerEventData& d = s.data;
        RaycastResult hit = canceled ? RaycastResult{} : Top(d.position);
        d.pointerCurrentRaycast = hit.gameObject;
        GameObject* press = d.pointerPress.get();
        if (press) Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
        if (GameObject* go = hit.gameObject.get(); go && hit.interactable && d.eligibleForClick && press) {
            GameObject* click = FindHandler<IPointerClickHandler>(go);
            // Compares with the current pointerPress rather than the earlier local, so an up
            // handler that clears it or destroys the object prevents the click.
            if (click && click == d.pointerPress.get())
                Execute<IPointerClickHandler>(click, [&](IPointerClickHandler& h) { h.OnPointerClick(d); });
        }
        if (GameObject* drag = d.pointerDrag.get(); drag && d.dragging)
            Execute<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(d); });
        d.eligibleForClick = false;
        d.dragging = false;
        d.pointerPress.reset();
        d.rawPointerPress.reset();
        d.pointerDrag.reset();
        ExitAll(s);
    }
};

EventSystem::EventSystem() : EngineSystem(SystemSlot::UIEvents), impl_(std::make_unique<Impl>()) {}
EventSystem::~EventSystem() = default;

EventSystem& EventSystem::Get() {
    static EventSystem s;
    return s;
}

// Walks the canvases into a list of its own, leaving the cached targets untouched, so each call
// costs a full walk.
std::vector<RaycastResult> EventSystem::RaycastAll(Vec2 screen) const {
    Vec2 frame = Input::screenSize();
    std::vector<Target> targets;
    TargetCollector c(targets);
    WalkCanvases(frame, c);
    std::vector<RaycastResult> out;
    Vec2 p = ScreenToFrame(screen, frame);
    for (size_t i = targets.size(); i-- > 0;)
        if (targets[i].hit.Contains(targets[i].inv.Apply(p)))
            out.push_back(RaycastResult{targets[i].go, targets[i].graphic, targets[i].sortingOrder, targets[i].interactable});
    return out;
}

GameObject* EventSystem::Raycast(Vec2 screen) const {
    auto all = RaycastAll(screen);
    return all.empty() ? nullptr : all.front().gameObject.get();
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    auto it = impl_->pointers.find(pointerId);
    return it != impl_->pointers.end() && it->second.data.pointerCurrentRaycast.get() != nullptr;
}

const PointerEventData* EventSystem::PointerData(int pointerId) const {
    auto it = impl_->pointers.find(pointerId);
    return it == impl_->pointers.end() ? nullptr : &it->second.data;
}

void EventSystem::OnInput() {
    Impl& m = *impl_;
    const int n = Input::touchCount();
    if (blockInput && blockInput()) {
        // Everything held is released as cancelled before the fingers are marked blocked, so
        // handlers get their ups, end-drags and exits but no click.
        for (auto& [id, s] : m.pointers) m.Release(s, true);
        m.pointers.clear();
        for (int i = 0; i < n; ++i) {
            Touch t = Input::GetTouch(i);
            if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled)
                m.blocked.erase(t.fingerId);
            else
                m.blocked.insert(t.fingerId);
        }
        return;
    }
    if (n == 0) m.blocked.clear();
    if (n == 0 && m.pointers.empty()) return;
    // Layout, animation or game code may have moved the UI since the last frame.
    m.targetsDirty = true;

    std::vector<int> seen;
    for (int i = 0; i < n; ++i) {
        Touch t = Input::GetTouch(i);
        seen.push_back(t.fingerId);
        bool ended = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
        if (m.blocked.count(t.fingerId)) {  // the tap that closed an ad lifts: not a tap on what was under it
            if (ended) m.blocked.erase(t.fingerId);
            continue;
        }
        auto it = m.pointers.find(t.fingerId);
        if (it == m.pointers.end()) {
            // A finger first seen as cancelled never pressed anything, so there is nothing to
            // undo.
            if (t.phase == TouchPhase::Canceled) continue;
            // New finger; one that went down and up within the frame still taps.
            PointerState& s = m.pointers[t.fingerId];
            s.data.pointerId = t.fingerId;
            s.data.position = t.position;
            m.Press(s);
            if (ended) {
                m.Release(s, false);
                m.pointers.erase(t.fingerId);
            }
            continue;
        }
        PointerState& s = it->second;
        s.data.delta = t.position - s.data.position;
        s.data.position = t.position;
        bool moved = s.data.delta != Vec2(0.f);
        // A finger held still is tested again too, as the UI can move beneath it. One that lifts
        // without moving skips this, because Release makes its own hit test.
        if (!ended || moved) m.UpdateHover(s, m.Top(s.data.position));
        if (moved) m.Drag(s, pixelDragThreshold);
        if (ended) {
            m.Release(s, t.phase == TouchPhase::Canceled);
            m.pointers.erase(t.fingerId);
        }
    }
    // Fingers that vanished without an end (input reset, focus loss) are cancelled.
    for (auto it = m.blocked.begin(); it != m.blocked.end();)
        it = std::find(seen.begin(), seen.end(), *it) == seen.end() ? m.blocked.erase(it) : std::next(it);
    for (auto it = m.pointers.begin(); it != m.pointers.end();) {
        if (std::find(seen.begin(), seen.end(), it->first) == seen.end()) {
            // Erasing afterwards uses the iterator returned by the map, which keeps the loop
            // valid.
            m.Release(it->second, true);
            it = m.pointers.erase(it);
        } else {
            ++it;
        }
    }
}

// A finger still down after this is unknown to the next OnInput and begins again as a new press.
void EventSystem::Reset() {
    impl_->pointers.clear();
    impl_->blocked.clear();
    impl_->targets.clear();
    impl_->targetsDirty = true;
}

}  // namespace pileup
