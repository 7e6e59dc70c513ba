#include "scenes/RoadFollower.h"

#include "platform/core/GameObject.h"

namespace pileup {

void RoadFollower::LateUpdate() {
    GameObject* t = target.get();
    if (!t) return;
    transform().SetPosition(Vec3(offset.x, offset.y, t->transform().position().z + offset.z));
}

}  // namespace pileup
