/*
 * Re-lays a box between the camera and its target, and a level marker over another object, from
 * their current positions; without a target, each stays where it was.
 */
#include "scenes/CameraSightline.h"

#include <algorithm>
#include <cmath>

#include "camera/CameraFollow.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"

namespace pileup {

void CameraSightline::LateUpdate() {
    CameraFollow* f = follow.get();
    if (!f) return;
    CameraSettings* preset = f->CurrentCameraSettings();
    Transform* target = preset ? preset->Target() : nullptr;
    if (!target) return;
    const Vec3 from = f->transform().position();
    const Vec3 to = target->position();
    const Vec3 d = to - from;
    const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (dist < 1e-3f) return;
    // With shortOfTarget at 4, a distance of 10 gives length 6, centred 3 from the camera; the
    // floor keeps it positive up close.
    const float len = std::max(0.1f, dist - shortOfTarget);
    const Vec3 dir = d / dist;
    transform().SetPosition(from + dir * (len * 0.5f));
    transform().SetRotation(math::LookRotation(dir));
    // Resizing rebuilds the shape: only when the length has really changed.
    if (std::abs(len - length_) > 0.5f) {
        // length_ starts at -1, so the first pass always gets here.
        if (auto* box = GetComponent<BoxCollider>()) box->SetSize(Vec3(width, height, len));
        length_ = len;
    }
}

void GroundMarker::Place() {
    GameObject* t = target.get();
    if (!t) return;
    const Vec3 p = t->transform().position();
    // height is an absolute y, not an offset from the target.
    transform().SetPosition(Vec3(p.x, height, p.z));
    transform().SetRotation(math::Identity());
}

}  // namespace pileup
