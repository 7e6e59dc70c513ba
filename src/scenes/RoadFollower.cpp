/*
 * Sets the position from the offset and the target's z in LateUpdate, sliding the z offset once
 * the watched component is off.
 */
#include "scenes/RoadFollower.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/core/Time.h"

namespace pileup {

void RoadFollower::LateUpdate() {
    GameObject* t = target.get();
    if (!t) return;
    if (Component* c = whileEnabled.get(); c && !c->enabled() && offset.z != settledOffsetZ) {
        const float step = slideSpeed * Time::unscaledDeltaTime();
        // Clamped, so it lands exactly: 40 to 10 at speed 100 takes 0.3 s.
        offset.z =
            offset.z > settledOffsetZ ? std::max(settledOffsetZ, offset.z - step) : std::min(settledOffsetZ, offset.z + step);
    }
    transform().SetPosition(Vec3(offset.x, offset.y, t->transform().position().z + offset.z));
}

}  // namespace pileup
