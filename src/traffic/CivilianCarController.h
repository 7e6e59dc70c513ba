#pragma once
// Civilian traffic: drives straight ahead at its top speed until it crashes or is blown up.
#include "car/CarController.h"
#include "platform/core/MathTypes.h"

namespace pileup {

class CivilianCarController : public CarController {
public:
    bool isExploded = false;     // set by the car explosion; never cleared
    Vec3 verticalMovement{0.f};  // drive velocity of the last physics step

    void OnEnable() override;
    void FixedUpdate() override;
};

}  // namespace pileup
