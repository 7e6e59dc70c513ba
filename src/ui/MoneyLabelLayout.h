#pragma once
// Keeps the money labels over the wrecks readable: each frame, nearer cars' labels keep their
// place, a label that would cover one already placed moves the least way clear of it, and every
// label stays inside the screen, under the counter. Each pops in (a quick overshoot) when it
// first shows, one after another, and they all shrink away when an end-of-run panel opens.
#include <utility>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/MathTypes.h"

namespace pileup {

// One label on the screen: pixels, origin bottom-left, y up.
struct LabelBox {
    Vec2 center{0.f};
    Vec2 half{0.f};     // half its width and height
    float depth = 0.f;  // distance from the camera: nearer labels are placed first
};

// Where each label goes, in the order given. Labels keep `margin` pixels from each other and from
// the screen's sides and bottom, and stay below `top`. Where the screen has no free room left for
// one, it takes the place that covers the others least.
std::vector<Vec2> LayOutLabels(const std::vector<LabelBox>& labels, Vec2 screen, float top, float margin);

// The scale of a label `seconds` after it first showed, the `order`-th to show: nothing until
// its turn, then an overshoot to full size over `duration`.
float LabelPopScale(double seconds, int order, float duration, float stagger);

class MoneyLabelLayout : public Component {
public:
    float margin = 8.f;      // pixels between labels and from the screen's edge
    float topShare = 0.86f;  // labels stay under this share of the screen's height
    float popDuration = 0.3f;
    float popStagger = 0.07f;
    void LateUpdate() override;

    // The highest the labels go on a screen of this size: under the counter.
    float LabelsTop(Vec2 screen) const;

private:
    std::vector<std::pair<const void*, double>> seen_;  // label, when it first showed
    double panelSince_ = -1.0;                          // when an end-of-run panel opened
};

}  // namespace pileup
