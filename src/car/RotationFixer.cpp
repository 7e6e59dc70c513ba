/*
 * Resets the world rotation in LateUpdate, after turns made in Update.
 */
#include "car/RotationFixer.h"

#include "platform/core/GameObject.h"

namespace pileup {

void RotationFixer::LateUpdate() { transform().SetRotation(math::Identity()); }

}  // namespace pileup
