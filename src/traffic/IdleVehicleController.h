#pragma once
// Marks a vehicle that the level places by hand (not one from the traffic pool) as a civilian,
// so the explosion and the money sweep treat it like traffic.
#include "platform/core/Component.h"

namespace pileup {

class IdleVehicleController : public Component {
public:
    void Start() override;
};

}  // namespace pileup
