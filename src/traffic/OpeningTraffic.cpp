#include "traffic/OpeningTraffic.h"

#include "car/CarActions.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/physics/Physics.h"
#include "traffic/CivilianCarController.h"
#include "traffic/TrafficManager.h"

namespace pileup {

void OpeningTraffic::Start() {
    TrafficManager* manager = TrafficManager::instance.get();
    if (!manager || !manager->isTrafficExist) return;
    const Vec3 forward = transform().forward();
    const float ratio = manager->TrafficRatio();
    const float fill = ratio > fullAtTrafficRatio ? fullAtTrafficRatio / ratio : 1.f;
    for (const Vec3& p : placements) {
        if (fill < 1.f && Random::value() >= fill) continue;
        const Vec3 at = transform().position() + transform().rotation() * p;
        // A snowman or a car already there: the spot stays empty rather than start in a crash.
        // Cast at a car's middle height, where a snowman's ball stands as well as a car.
        const Vec3 from = at + transform().up() * 0.8f - forward * clearance;
        if (Physics::Raycast(from, forward, 2.f * clearance, mask)) continue;
        CivilianCarController* car = manager->civilianPool.Get();
        if (!car) continue;
        car->transform().SetPositionAndRotation(at, transform().rotation());
        Physics::SyncTransforms();  // the next spot's check sees this car
        if (holdUntilTouch) {
            car->currentSpeed = 0.f;
            held_.emplace_back(car);
        }
    }
}

void OpeningTraffic::Update() {
    if (held_.empty() || !CarActions::isTouchingScreen) return;
    for (const Ref<CivilianCarController>& ref : held_)
        if (CivilianCarController* car = ref.get(); car && car->gameObject()->activeInHierarchy())
            car->currentSpeed = car->maxSpeed;
    held_.clear();
}

}  // namespace pileup
