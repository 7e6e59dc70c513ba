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
    // Optional: while this component is enabled the follower keeps `offset`; once it is off
    // (the player's controller, at the first crash) the z offset slides to `settledOffsetZ` at
    // `slideSpeed` units a real second, passing over everything between, so a despawner can
    // wait beyond far spawn points while the car drives and close in on the wreck afterwards.
    Ref<Component> whileEnabled;
    float settledOffsetZ = 0.f;
    float slideSpeed = 100.f;

    float CurrentOffsetZ() const { return offset.z; }
    void LateUpdate() override;
};

}  // namespace pileup
