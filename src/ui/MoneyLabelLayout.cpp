#include "ui/MoneyLabelLayout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/core/Time.h"
#include "platform/gfx/Camera.h"
#include "platform/tween/Ease.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "ui/FinalUIController.h"
#include "ui/TargetMoneyCounter.h"

namespace pileup {

namespace {

float Overlap(Vec2 a, Vec2 ha, Vec2 b, Vec2 hb, float margin) {
    const float x = ha.x + hb.x + margin - std::abs(a.x - b.x);
    const float y = ha.y + hb.y + margin - std::abs(a.y - b.y);
    return x > 0.f && y > 0.f ? x * y : 0.f;
}

}  // namespace

std::vector<Vec2> LayOutLabels(const std::vector<LabelBox>& labels, Vec2 screen, float top, float margin) {
    std::vector<size_t> order(labels.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return labels[a].depth < labels[b].depth; });
    std::vector<Vec2> out(labels.size(), Vec2(0.f));
    std::vector<size_t> placed;
    for (size_t i : order) {
        const Vec2 h = labels[i].half;
        auto inside = [&](Vec2 p) {
            const float hiX = std::max(screen.x - h.x - margin, h.x + margin);
            const float hiY = std::max(std::min(top, screen.y) - h.y - margin, h.y + margin);
            return Vec2(std::clamp(p.x, h.x + margin, hiX), std::clamp(p.y, h.y + margin, hiY));
        };
        const Vec2 want = inside(labels[i].center);
        // Where it wants to be, and round every label placed so far: on each side (in line with
        // where it wants to be, or with that label) and at the corners. The nearest free one wins.
        std::vector<Vec2> candidates{want};
        for (size_t j : placed) {
            const Vec2 c = out[j], hj = labels[j].half;
            const float dx = h.x + hj.x + margin, dy = h.y + hj.y + margin;
            for (Vec2 p : {Vec2(want.x, c.y + dy), Vec2(want.x, c.y - dy), Vec2(c.x + dx, want.y), Vec2(c.x - dx, want.y),
                           Vec2(c.x, c.y + dy), Vec2(c.x, c.y - dy), Vec2(c.x + dx, c.y), Vec2(c.x - dx, c.y),
                           Vec2(c.x + dx, c.y + dy), Vec2(c.x - dx, c.y + dy), Vec2(c.x + dx, c.y - dy), Vec2(c.x - dx, c.y - dy)})
                candidates.push_back(inside(p));
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [&](Vec2 a, Vec2 b) { return glm::length(a - want) < glm::length(b - want); });
        auto cover = [&](Vec2 p, bool anyIsEnough) {
            float sum = 0.f;
            for (size_t j : placed) {
                sum += Overlap(p, h, out[j], labels[j].half, margin);
                if (anyIsEnough && sum > 0.f) break;
            }
            return sum;
        };
        auto free = std::find_if(candidates.begin(), candidates.end(), [&](Vec2 p) { return cover(p, true) <= 0.f; });
        Vec2 best = want;
        if (free != candidates.end()) {
            best = *free;
        } else {  // no room anywhere: the place that covers the others least
            float least = -1.f;
            for (Vec2 p : candidates) {
                const float c = cover(p, false);
                if (least < 0.f || c < least - 1e-3f) least = c, best = p;
            }
        }
        out[i] = best;
        placed.push_back(i);
    }
    return out;
}

float LabelPopScale(double seconds, int order, float duration, float stagger) {
    const double f = (seconds - static_cast<double>(stagger) * order) / std::max(duration, 1e-4f);
    if (f <= 0.0) return 0.001f;
    return std::max(EaseEvaluate(Ease::OutBack, static_cast<float>(std::min(f, 1.0))), 0.001f);
}

float MoneyLabelLayout::LabelsTop(Vec2 screen) const {
    float top = screen.y * topShare;
    // Under the money counter while it shows: its bottom edge at its full size, so the labels
    // stay put while it opens.
    TargetMoneyCounter* counter = TargetMoneyCounter::instance.get();
    Transform* parent = counter ? counter->moneyCounterParent : nullptr;
    const float scale = parent ? parent->localScale().y : 0.f;
    // The opening curve dips below zero first; only a counter at no size at all is not shown.
    if (!parent || !parent->gameObject()->activeInHierarchy() || !(std::abs(scale) > 1e-4f)) return top;
    const auto* rt = parent->gameObject()->GetComponent<RectTransform>();
    if (!rt || !rt->rootCanvas()) return top;
    const float pivot = rt->LocalPointToScreen(Vec2(0.f)).y;
    const float edge = rt->LocalPointToScreen(Vec2(0.f, rt->rect().min.y)).y;
    const float bottom = pivot + (edge - pivot) * counter->defaultScale.y / scale;
    return std::min(top, bottom);
}

void MoneyLabelLayout::LateUpdate() {
    if (!Engine::Get().framesShown) return;  // a place on the screen only matters on a screen
    Camera* cam = Camera::main();
    if (!cam) return;
    const Vec2 screen = Input::screenSize();
    const CameraView view = cam->View();
    const Vec3 forward = view.rotation * Vec3(0.f, 0.f, 1.f);
    std::vector<Canvas*> canvases;
    std::vector<LabelBox> boxes;
    std::vector<int> orders;
    const double now = Time::unscaledTimeAsDouble();
    for (EarnedMoneyLabelController* l : FindObjectsOfType<EarnedMoneyLabelController>()) {
        Canvas* canvas = l->earnedMoneyCanvas.get();
        if (!canvas || !canvas->enabled()) continue;
        const Vec3 anchor = l->transform().position() + Vec3(0.f, 2.6f, 0.f);
        const Vec3 p = view.WorldToScreenPoint(anchor, screen);
        if (p.z <= view.nearClip) continue;
        auto it = std::find_if(seen_.begin(), seen_.end(), [l](const auto& e) { return e.first == l; });
        if (it == seen_.end()) {
            seen_.emplace_back(l, now);
            it = seen_.end() - 1;
        }
        const auto* rt = canvas->GetComponent<RectTransform>();
        const Vec2 size = (rt ? rt->sizeDelta : Vec2(260.f, 104.f)) * canvas->scaleFactor();
        canvases.push_back(canvas);
        boxes.push_back(LabelBox{Vec2(p.x, p.y), size * 0.5f, p.z});
        orders.push_back(static_cast<int>(it - seen_.begin()));
    }
    const std::vector<Vec2> at = LayOutLabels(boxes, screen, LabelsTop(screen), margin);
    // Once an end-of-run panel opens they shrink away: the panel is what is read then.
    bool panelOpen = false;
    if (FinalUIController* f = FinalUIController::instance.get()) {
        for (const Ref<UIEnableAnimation>& p : {f->earnedMoneyUI, f->newCarUI, f->newMapUI, f->nextLevelFeedbackUI, f->loseUI})
            panelOpen = panelOpen || (p && p->gameObject()->activeSelf());
    }
    if (panelOpen && panelSince_ < 0.0) panelSince_ = now;
    const float away = panelSince_ < 0.0
                           ? 1.f
                           : 1.f - std::clamp(static_cast<float>((now - panelSince_) / std::max(popDuration, 1e-4f)), 0.f, 1.f);
    for (size_t i = 0; i < canvases.size(); ++i) {
        // Back into the world at the same depth, so the canvas projects where it was placed.
        const Vec3 dir = view.ScreenPointToDirection(at[i], screen);
        const float along = std::max(glm::dot(dir, forward), 1e-3f);
        canvases[i]->transform().SetPosition(view.position + dir * (boxes[i].depth / along));
        const double shown = seen_[static_cast<size_t>(orders[i])].second;
        const float k = LabelPopScale(now - shown, orders[i], popDuration, popStagger) * away;
        // The label's own element pops: a canvas draws its elements at their scale, not its own.
        Transform& root = canvases[i]->transform();
        Transform& pop = root.childCount() > 0 ? *root.GetChild(0) : root;
        pop.SetLocalScale(Vec3(std::max(k, 0.001f)));
    }
}

}  // namespace pileup
