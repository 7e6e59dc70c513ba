#pragma once
#include <functional>
#include <vector>

#include "TestSupport.h"
#include "platform/core/GameObject.h"
#include "platform/tween/Tween.h"

namespace pileup::testing {

// Stands in for a UI image or canvas group.
class FakeImage : public Component, public IFadeable {
public:
    float alpha = 1.f;
    float GetAlpha() const override { return alpha; }
    void SetAlpha(float a) override { alpha = a; }
};

class TweenTest : public EngineTest {
protected:
    // Frames run at 1/60 s: frame k ends at k/60 s.
    static constexpr float kFrame = 1.f / 60.f;
    static GameObject* Make(const char* name = "obj") { return GameObject::Create(name); }
    // Runs frames until `pred` holds (at most `limit`); returns the frame count it took, or -1.
    static int FramesUntil(const std::function<bool()>& pred, int limit = 600) {
        for (int i = 1; i <= limit; ++i) {
            Frames(1);
            if (pred()) return i;
        }
        return -1;
    }
};

}  // namespace pileup::testing
