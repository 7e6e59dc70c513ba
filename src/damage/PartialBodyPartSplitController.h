#pragma once
// Breaks body parts loose near the contact point of a hard impact, before any explosion.
#include "platform/core/Component.h"
#include "platform/core/MathTypes.h"

namespace pileup {

class CarExplosionController;

class PartialBodyPartSplitController : public Component {
public:
    float minVelocity = 2.f;
    float damageRadius = 2.f;
    Ref<CarExplosionController> carExplosionController;  // looked up at the first hit when not wired

    void Hit(float speed, const Vec3& originPoint);
};

}  // namespace pileup
