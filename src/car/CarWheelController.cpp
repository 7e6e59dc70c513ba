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
    for (Transform* w : _frontWheelTransforms)
        if (w) w->Rotate(step);
    for (Transform* w : _rearWheelTransforms)
        if (w) w->Rotate(step);
}

}  // namespace pileup
