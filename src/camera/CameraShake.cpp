/*
 * Turns a fading trauma level into small offsets and angles on the camera of the same object.
 * Shake only raises the level; LateUpdate fades it and rewrites both offsets each frame. At zero,
 * or when disabled, they are cleared so the view is not left askew.
 */
#include "camera/CameraShake.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/gfx/Camera.h"

namespace pileup {

Camera* CameraShake::Target() { return GetComponent<Camera>(); }

void CameraShake::Shake(float amount) { trauma_ = std::clamp(trauma_ + std::max(amount, 0.f), 0.f, 1.f); }

void CameraShake::LateUpdate() {
    Camera* cam = Target();
    if (!cam) return;
    const float dt = Time::unscaledDeltaTime();
    phase_ += dt * frequency;
    trauma_ = std::max(trauma_ - fadePerSecond * dt, 0.f);
    // The wobble's weights sum to 1, so the maxima hold: trauma 0.5 gives k = 0.25, at most 0.15
    // units and 0.625 degrees per axis.
    const float k = trauma_ * trauma_;
    if (k <= 0.f) {
        cam->shakeOffset = Vec3(0.f);
        cam->shakeEulerAngles = Vec3(0.f);
        return;
    }
    // Sums of incommensurate sines: smooth, never repeating soon, the same for every run.
    auto wobble = [this](float a, float b) {
        return 0.6f * std::sin(phase_ * a + b) + 0.4f * std::sin(phase_ * a * 2.13f + b * 1.7f);
    };
    cam->shakeOffset = Vec3(wobble(1.f, 0.f), wobble(1.17f, 1.3f), 0.f) * (maxOffset * k);
    cam->shakeEulerAngles = Vec3(wobble(0.93f, 2.1f), wobble(1.07f, 4.2f), wobble(0.81f, 5.9f)) * (maxAngle * k);
}

void CameraShake::OnDisable() {
    trauma_ = 0.f;
    if (Camera* cam = Target()) {
        cam->shakeOffset = Vec3(0.f);
        cam->shakeEulerAngles = Vec3(0.f);
    }
}

}  // namespace pileup
