/*
 * Eases the camera's position and angles toward the preset picked by current_, one physics step at
 * a time, and tells listeners when it gets there. Until Start picks preset 0 the index is -1, so
 * lookups give null and the camera holds still. Switching preset or target only sets a flag;
 * FixedUpdate does the moving and clears both flags on arrival. Two small components follow: one
 * hides scenery inside a trigger, the other copies the main camera's rotation.
 */
#include "camera/CameraFollow.h"

#include <cmath>

#include "car/PhysicsLayers.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/gfx/Camera.h"
#include "platform/physics/Collider.h"

namespace pileup {

Transform* CameraSettings::Target() const { return target ? &target->transform() : nullptr; }

void CameraSettings::SetTarget(Transform* t) { target = t ? Ref<GameObject>(t->gameObject()) : Ref<GameObject>(); }

CameraSettings* CameraFollow::CurrentCameraSettings() {
    if (current_ < 0 || current_ >= static_cast<int>(cameraSettings.size())) return nullptr;
    return &cameraSettings[static_cast<size_t>(current_)];
}

void CameraFollow::SetCameraSettings(int index) {
    if (index < 0 || index >= static_cast<int>(cameraSettings.size())) return;
    current_ = index;
    isCameraSettingChanged = true;
}

void CameraFollow::SetCameraTarget(Transform* newTarget) {
    if (CameraSettings* s = CurrentCameraSettings()) s->SetTarget(newTarget);
    isCameraTargetChanged = true;
}

Vec3 CameraFollow::DesiredPosition() {
    CameraSettings* s = CurrentCameraSettings();
    Transform* t = s ? s->Target() : nullptr;
    if (!t) return transform().position();
    return t->position() + s->offset;
}

Vec3 CameraFollow::DesiredAngles() {
    CameraSettings* s = CurrentCameraSettings();
    return s ? s->defaultEulerAngles : transform().eulerAngles();
}

Tween CameraFollow::MoveCameraWithTween(Transform* target, float duration, Ease ease) {
    Log::Info("Move Camera With Tween");
    if (!target) {
        Log::Error("Move Camera With Tween: no target");
        return {};
    }
    // Following must stop first, or FixedUpdate would pull against the tween. The destination is
    // worked out once, here, so a target that moves meanwhile is caught up with only after
    // following resumes.
    SetEnabled(false);
    CameraSettings* s = CurrentCameraSettings();
    if (s) s->SetTarget(target);
    const Vec3 to = target->position() + (s ? s->offset : Vec3(0.f));
    Ref<CameraFollow> self(this);
    Tween tween = Tweens::Move(transform(), to, duration).SetEase(ease);
    tween.OnComplete([self] {
        if (self) self->SetEnabled(true);
    });
    return tween;
}

float CameraFollow::StepAngle(float current, float goal, float t) {
    // The difference is wrapped into 0..360, then the way round of at most 180 is taken. From 350
    // to 10, -340 becomes 20, so t = 0.5 gives 360; the result is not wrapped back.
    float d = goal - current;
    d = d - std::floor(d / 360.f) * 360.f;
    d = math::Clamp(d, 0.f, 360.f);
    if (d > 180.f) d -= 360.f;
    return current + d * t;
}

void CameraFollow::Start() { SetCameraSettings(0); }

void CameraFollow::FixedUpdate() {
    CameraSettings* s = CurrentCameraSettings();
    if (!s || !s->Target()) return;
    const float t = math::Clamp01(s->smoothSpeed * Time::fixedDeltaTime());
    Transform& me = transform();

    const Vec3 pos = me.position();
    me.SetPosition(pos + (DesiredPosition() - pos) * t);

    const Vec3 c = me.eulerAngles();
    const Vec3 g = s->defaultEulerAngles;
    me.SetEulerAngles(Vec3(StepAngle(c.x, g.x, t), StepAngle(c.y, g.y, t), StepAngle(c.z, g.z, t)));

    if (isCameraSettingChanged || isCameraTargetChanged) {
        if (math::Distance(me.position(), DesiredPosition()) <= 1.f) {
            // Cleared before raising, so a listener that switches preset or target sets a flag
            // that lasts and gets its own arrival.
            isCameraSettingChanged = false;
            isCameraTargetChanged = false;
            OnCameraArrivedDesiredPosition.Raise();
        }
    }
}

void CameraBlockPreventer::SetVisualActive(Collider& other, bool active) {
    GameObject* go = other.gameObject();
    if (!go || go->layer() != layers::kScenery) return;
    Transform& t = go->transform();
    if (t.childCount() == 0) return;
    // Only the child is switched; the object with the collider stays active, so its exit can still
    // bring the visual back.
    t.GetChild(0)->gameObject()->SetActive(active);
}

void CameraBlockPreventer::OnTriggerEnter(Collider& other) { SetVisualActive(other, false); }

void CameraBlockPreventer::OnTriggerExit(Collider& other) { SetVisualActive(other, true); }

void Billboard::Start() {
    if (!mainCamera) mainCamera = Camera::main();
}

void Billboard::LateUpdate() {
    if (mainCamera && Engine::Get().framesShown) transform().SetRotation(mainCamera->transform().rotation());
}

}  // namespace pileup
