#pragma once
// The gameplay camera: eases every physics step toward a preset offset from a target and a preset
// orientation; presets switch by index as the run moves on (0 driving, 1 crash and cooling,
// 2 earn feedback), and tweened moves take it to chosen cars.
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/MathTypes.h"
#include "platform/core/Singleton.h"
#include "platform/core/StaticReset.h"
#include "platform/tween/Ease.h"
#include "platform/tween/Tween.h"

namespace pileup {

class Camera;
class Transform;

struct CameraSettings {
    Ref<GameObject> target;                   // what the camera follows; none leaves the camera where it is
    float smoothSpeed = 0.125f;               // easing rate, per second
    Vec3 offset{0.f};                         // from the target, world axes
    Vec3 defaultEulerAngles{60.f, 0.f, 0.f};  // the camera's world angles, degrees

    Transform* Target() const;
    void SetTarget(Transform* t);
};

class CameraFollow : public Utility::Singleton<CameraFollow> {
public:
    // Raised once after a preset or target change, when the camera has come within 1 unit.
    static inline Event<> OnCameraArrivedDesiredPosition;
    static inline const StaticReset staticReset{OnCameraArrivedDesiredPosition};

    bool isCameraSettingChanged = false;
    bool isCameraTargetChanged = false;
    std::vector<CameraSettings> cameraSettings;

    // The preset in force (an element of cameraSettings), or null before the first frame.
    CameraSettings* CurrentCameraSettings();
    int CurrentCameraSettingsIndex() const { return current_; }

    // An index outside the presets is ignored.
    void SetCameraSettings(int index);
    void SetCameraTarget(Transform* newTarget);
    // Stops following, tweens the position to the target plus the current offset, and follows
    // that target again once the tween completes. Callers add their own completion callbacks.
    Tween MoveCameraWithTween(Transform* target, float duration, Ease ease);

    // Target position plus offset of the current preset (the camera's own position without one).
    Vec3 DesiredPosition();
    Vec3 DesiredAngles();

    // The shorter-way step of one angle from `current` toward `goal` by the fraction t.
    static float StepAngle(float current, float goal, float t);

    void Start() override;
    void FixedUpdate() override;

private:
    int current_ = -1;
};

// On a trigger volume around the camera's view: scenery on the blocking layer that enters it
// hides its visual (the collider's first child) until it leaves again.
class CameraBlockPreventer : public Component {
public:
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

private:
    static void SetVisualActive(Collider& other, bool active);
};

// Keeps its object turned the same way as the main camera.
class Billboard : public Component {
public:
    Ref<Camera> mainCamera;  // taken on the first frame unless set

    void Start() override;
    void LateUpdate() override;
};

}  // namespace pileup
