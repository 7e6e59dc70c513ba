#pragma once
// Keeps an object level with a target along the road (z only), so traffic spawners and
// despawners ride ahead of and behind the player's car without following it sideways.
#include "platform/core/Component.h"
#include "platform/core/MathTypes.h"
#include "platform/core/Object.h"

namespace pileup {

class GameObject;

class RoadFollower : public Component {
public:
    Ref<GameObject> target;
    Vec3 offset{0.f};  // x and y are kept as they stand; z is added to the target's

    void LateUpdate() override;
};

}  // namespace pileup
