#pragma once
// Spins a car's wheels in proportion to the car's forward speed.
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/MathTypes.h"
#include "platform/core/Object.h"

namespace pileup {

class CarController;

class CarWheelController : public Component {
public:
    const std::vector<Transform*>& FrontWheelTransforms() const { return _frontWheelTransforms; }
    const std::vector<Transform*>& RearWheelTransforms() const { return _rearWheelTransforms; }

    Ref<CarController> carController;  // found on the first frame when not wired
    // Designer values. Wheels are descendants of the car, so they live as long as it does.
    std::vector<Transform*> _frontWheelTransforms;
    std::vector<Transform*> _rearWheelTransforms;
    float _rotateSpeed = 100.f;  // degrees per second per unit of speed
    Vec3 rotateAngle{1.f, 0.f, 0.f};

    void Start() override;
    void Update() override;
};

}  // namespace pileup
