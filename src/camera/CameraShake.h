#pragma once
// Screen shake, on the camera's view only: it runs after the follow logic has placed the camera
// and moves what the camera sees, never its transform, so following and arrival are unchanged.
// Shakes add up to a trauma level that fades in real time (a slow-motion crash still shakes
// briskly); the shake is its square, so small knocks stay small.
#include "platform/core/Component.h"
#include "platform/core/MathTypes.h"

namespace pileup {

class Camera;

class CameraShake : public Component {
public:
    float maxOffset = 0.6f;  // world units at full trauma
    float maxAngle = 2.5f;   // degrees at full trauma
    float frequency = 22.f;  // wobbles per second
    float fadePerSecond = 1.4f;

    // Adds `amount` of trauma (0..1 in total); bigger blasts pass more.
    void Shake(float amount);
    float trauma() const { return trauma_; }

    void LateUpdate() override;
    void OnDisable() override;

private:
    Camera* Target();
    float trauma_ = 0.f;
    float phase_ = 0.f;
};

}  // namespace pileup
