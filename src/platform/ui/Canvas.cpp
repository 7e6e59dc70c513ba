/*
 * Works out how many pixels one canvas unit takes, keeps the list of enabled canvases, and answers
 * whether canvas groups let an object receive input. OnEnable and OnDisable maintain one
 * process-wide registry, which ActiveCanvases copies and sorts for drawing. The group queries
 * share a single upward walk through the parents and differ only in the flag they test.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/core/Screen.h"

namespace pileup {

namespace {
std::vector<Canvas*>& Registry() {
    static std::vector<Canvas*> r;
    return r;
}
uint64_t& EnableCounter() {
    static uint64_t n = 0;
    return n;
}
}  // namespace

namespace {
float ReferenceRule(Vec2 screen, Vec2 reference, ScreenMatchMode mode, float match) {
    float sx = screen.x / reference.x;
    float sy = screen.y / reference.y;
    switch (mode) {
        case ScreenMatchMode::Expand: return std::min(sx, sy);
        case ScreenMatchMode::Shrink: return std::max(sx, sy);
        case ScreenMatchMode::MatchWidthOrHeight: {
            float m = std::clamp(match, 0.f, 1.f);
            // Blending logarithms makes opposite ratios cancel: sx = 2, sy = 0.5 and m = 0.5 give
            // 1, where a plain average would give 1.25.
            return std::exp2(std::log2(sx) * (1.f - m) + std::log2(sy) * m);
        }
    }
    return 1.f;
}
}  // namespace

float Canvas::ScaleFactorFor(Vec2 screen) const {
    if (scaleMode == CanvasScaleMode::ConstantPixelSize) return constantScaleFactor;
    // Keeps zero and negative sizes away from the divisions and logarithms in ReferenceRule.
    if (referenceResolution.x <= 0.f || referenceResolution.y <= 0.f || screen.x <= 0.f || screen.y <= 0.f) return 1.f;
    float s = ReferenceRule(screen, referenceResolution, screenMatchMode, matchWidthOrHeight);
    if (minimumSize.x > 0.f && minimumSize.y > 0.f) {
        const Vec2 room = Screen::SafeAreaFor(screen).size();
        // With a 1920x1080 safe area and minimumSize 1080x1200, the room allows min(1.78, 0.9) =
        // 0.9, which replaces an Expand scale of 0.5625.
        s = std::max(s, std::min(room.x / minimumSize.x, room.y / minimumSize.y));
    }
    return s;
}

float Canvas::scaleFactor() const { return ScaleFactorFor(Input::screenSize()); }

bool Canvas::isRootCanvas() const {
    for (const Transform* t = transform().parent(); t; t = t->parent())
        if (t->gameObject()->GetComponent<Canvas>()) return false;
    return true;
}

std::vector<Canvas*> Canvas::ActiveCanvases() {
    // Sorting a copy leaves the registry in place, so a caller may enable or disable canvases
    // while looping over the result.
    std::vector<Canvas*> out = Registry();
    std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
        if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
        return a->enableOrder_ < b->enableOrder_;
    });
    return out;
}

void Canvas::OnEnable() {
    // Every enable takes a new number, so a canvas switched off and on again moves behind its
    // equals in the order and is drawn after them.
    enableOrder_ = ++EnableCounter();
    auto& r = Registry();
    if (std::find(r.begin(), r.end(), this) == r.end()) r.push_back(this);
}

void Canvas::OnDisable() {
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

// std::clamp would pass NaN through, so non-finite values become 0 first; this includes positive
// infinity.
void CanvasGroup::SetAlpha(float a) { alpha_ = std::clamp(std::isfinite(a) ? a : 0.f, 0.f, 1.f); }

namespace {
// Walks the enabled groups from `go` upward until one ignores its parents.
template <class F>
bool AllGroups(const GameObject* go, F&& ok) {
    for (const Transform* t = go ? &go->transform() : nullptr; t; t = t->parent()) {
        bool stop = false;
        for (CanvasGroup* g : t->gameObject()->GetComponents<CanvasGroup>()) {
            if (!g->enabled()) continue;
            if (!ok(*g)) return false;
            stop |= g->ignoreParentGroups;
        }
        // Checked only after the inner loop, so every enabled group on the same object is tested
        // before the walk ends. A null object has no groups and passes.
        if (stop) break;
    }
    return true;
}
}  // namespace

bool GroupsAllowInteraction(const GameObject* go) {
    return AllGroups(go, [](const CanvasGroup& g) { return g.interactable; });
}
bool GroupsBlockRaycasts(const GameObject* go) {
    return AllGroups(go, [](const CanvasGroup& g) { return g.blocksRaycasts; });
}

}  // namespace pileup
