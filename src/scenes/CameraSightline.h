#pragma once
// A trigger box along the line from the camera to what it follows, so the camera's block
// preventer on the same object hides the scenery standing in between.
#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace pileup {

class BoxCollider;
class CameraFollow;

class CameraSightline : public Component {
public:
    Ref<CameraFollow> follow;  // the camera and its current target
    float width = 2.f;         // cross-section of the box, world units
    float height = 2.f;
    float shortOfTarget = 4.f;  // the box stops this far before the target, clear of the car's own wreckage

    void LateUpdate() override;

private:
    float length_ = -1.f;
};

// Keeps an object flat at a fixed height over the road under its target, whatever the
// target's tilt: the blast circle stays above the road and level when the wreck rolls.
class GroundMarker : public Component {
public:
    Ref<GameObject> target;
    float height = 0.08f;

    void OnEnable() override { Place(); }
    void LateUpdate() override { Place(); }

private:
    void Place();
};

}  // namespace pileup
