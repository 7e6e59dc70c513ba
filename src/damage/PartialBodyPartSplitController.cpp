/*
 * Passes impacts faster than minVelocity to the explosion controller, with the contact point and
 * damageRadius.
 */
#include "damage/PartialBodyPartSplitController.h"

#include "damage/CarExplosionController.h"
#include "platform/core/GameObject.h"

namespace pileup {

void PartialBodyPartSplitController::Hit(float speed, const Vec3& originPoint) {
    if (!carExplosionController) carExplosionController = GetComponentInChildren<CarExplosionController>();
    // The negated test also rejects a NaN speed.
    if (!(speed > minVelocity)) return;
    if (CarExplosionController* cec = carExplosionController.get()) cec->PartialPartSplit(originPoint, damageRadius);
}

}  // namespace pileup
