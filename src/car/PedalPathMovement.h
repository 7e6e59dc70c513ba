#pragma once
// Cars driven by the pedal path (gas and brake events, the shared steering value) rather than by
// the touch stick: CarMovement drives the body; the pose components turn visual parts in reaction
// to the pedals and the steering; WheelRotator spins a wheel at a constant rate.
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "platform/core/StaticReset.h"

namespace pileup {

class BrakePedalEvent;
class GasPedalEvent;
class PlayerInputController;
class Rigidbody;

// Keeps a listener on a pedal event for as long as the listening component lives.
class PedalListener {
public:
    PedalListener() = default;
    PedalListener(const PedalListener&) = delete;
    PedalListener& operator=(const PedalListener&) = delete;
    ~PedalListener() { Reset(); }
    void Listen(std::shared_ptr<Event<bool>> ev, std::function<void(bool)> fn);
    void Reset();

private:
    std::shared_ptr<Event<bool>> event_;
    EventToken token_ = 0;
};

class CarMovement : public Component {
public:
    float acceleration = 1.f;
    float decceleration = 0.5f;
    // Floor of forward speed for every pedal-driven car (NoseDegrader reads it too).
    static inline float minSpeed = 2.f;
    static inline const StaticReset staticReset{minSpeed};
    float maxSpeed = 10.f;
    float steeringCoef = 1.f;
    float steeringSmoothCoef = 5.f;
    float brakingCoef = 1.5f;
    float currentSteering = 0.f;
    bool accelerate = false;
    bool brake = false;
    Ref<Rigidbody> body;
    bool carControlOn = true;
    float accBonus = 0.f;
    float speedBonus = 0.f;
    float steeringBonus = 0.f;

    void CarControlCheck(bool carControlCondition) { carControlOn = carControlCondition; }
    void GasPedalInput(bool value) { accelerate = value; }
    void BrakePedalInput(bool value) { brake = value; }

    void Awake() override;
    void FixedUpdate() override;

private:
    PedalListener gas_, brake_;
};

// Lifts the nose while gas is held (about local x, in steps of raiseTime degrees).
class NoseRaiser : public Component {
public:
    Ref<PlayerInputController> inputController;
    bool accelerate = false;
    float raiseAmount = 5.f;
    float raiseTime = 1.f;  // degrees per physics step
    float currentRaiseAmount = 0.f;
    bool carControlOn = true;

    void CarControlCheck(bool carControlCondition) { carControlOn = carControlCondition; }
    void GasPedalInput(bool value) { accelerate = value; }

    void Awake() override;
    void FixedUpdate() override;

private:
    PedalListener gas_;
};

// Dips the nose while braking above 1.1 x the minimum speed.
class NoseDegrader : public Component {
public:
    Ref<PlayerInputController> inputController;
    bool brake = false;
    float degradeAmount = 5.f;
    float degradeTime = 1.f;  // degrees per physics step
    float currentDegradeAmount = 0.f;
    bool carControlOn = true;
    Ref<Rigidbody> body;

    void CarControlCheck(bool carControlCondition) { carControlOn = carControlCondition; }
    void BrakePedalInput(bool value) { brake = value; }

    void Awake() override;
    void FixedUpdate() override;

private:
    PedalListener brake_;
};

// Yaws the part toward the steering.
class NoseRotator : public Component {
public:
    float rotationAngle = 5.f;
    float smoothCoef = 1.f;
    float currentRotation = 0.f;
    bool carControlOn = true;

    void CarControlCheck(bool carControlCondition) { carControlOn = carControlCondition; }
    void FixedUpdate() override;
};

// Sways the part about `axis`'s forward with the steering; one pair of arrays serves several car
// models, read at carNo.
class ChaseSwayer : public Component {
public:
    Ref<GameObject> axis;
    float currentSway = 0.f;
    std::vector<float> swayAmount;
    std::vector<float> swaySpeed;
    int carNo = 0;
    bool carControlOn = true;

    void CarControlCheck(bool carControlCondition) { carControlOn = carControlCondition; }
    void FixedUpdate() override;

private:
    bool warned_ = false;
};

// Spins its object about local x at a constant rate, whatever the car's speed.
class WheelRotator : public Component {
public:
    float rotationSpeed = 100.f;  // degrees per second

    void FixedUpdate() override;
};

}  // namespace pileup
