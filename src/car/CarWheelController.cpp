#include "car/CarWheelController.h"

#include "car/CarController.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"

namespace pileup {

void CarWheelController::Start() {
    if (!carController) carController = GetComponentInParent<CarController>();
}

void CarWheelController::Update() {
    CarController* car = carController.get();
    if (!car) return;
    const Vec3 step = rotateAngle * (Time::deltaTime() * _rotateSpeed * car->CurrentSpeed());
    if (step == Vec3(0.f)) return;  // a standing car's wheels stay as they are
    // One turn for all four wheels: what Rotate(step) does for each, with the angles worked out once.
    const Quat turn = math::Euler(step);
    for (Transform* w : _frontWheelTransforms)
        if (w) w->SetLocalRotation(w->localRotation() * turn);
    for (Transform* w : _rearWheelTransforms)
        if (w) w->SetLocalRotation(w->localRotation() * turn);
}

}  // namespace pileup
