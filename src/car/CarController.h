#pragma once
// Common base of every car, the player's and each civilian: the physics body, the speed limits,
// and whether the car has come to rest.
#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace pileup {

class Rigidbody;

class CarController : public Component {
public:
    float CurrentSpeed() const { return currentSpeed; }
    float MinSpeed() const { return minSpeed; }
    float MaxSpeed() const { return maxSpeed; }
    // True without a body, or when the body's speed (all three axes) is at most 0.5.
    bool IsStop() const;
    // A wreck's body (and each part the blast breaks off) may fall asleep soon after it comes to
    // rest, so a pile that has settled costs the physics nothing; a car that drives again sleeps
    // as any body.
    static constexpr float kWreckSleepDelay = 0.5f;  // seconds at rest
    void SetWreck(bool wreck);

    // Designer values; the car builders set them before the car's hooks run.
    Ref<Rigidbody> myBody;
    float minSpeed = 0.f;
    float maxSpeed = 0.f;
    float acceleration = 0.f;
    float deceleration = 0.f;
    float currentSpeed = 0.f;
};

}  // namespace pileup
