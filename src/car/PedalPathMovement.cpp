/*
 * Stores the pedal state when an event arrives and acts on it in the physics step. Each Awake that
 * needs a pedal finds the input controller and subscribes through a PedalListener, whose callbacks
 * only set a bool; steering is not an event but is polled from the static steeringValue.
 * CarMovement writes the body's velocity, and NoseDegrader reads that velocity back to decide
 * whether braking shows. When carControlOn is false, CarMovement, NoseRotator and ChaseSwayer
 * leave things as they are, while NoseRaiser and NoseDegrader return their part to its rest pose.
 */
#include "car/PedalPathMovement.h"

#include <cmath>
#include <string>

#include "car/PlayerInputController.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/physics/Rigidbody.h"

namespace pileup {

// Drops the previous subscription first, so one listener never holds two. A null event therefore
// leaves it unsubscribed.
void PedalListener::Listen(std::shared_ptr<Event<bool>> ev, std::function<void(bool)> fn) {
    Reset();
    if (!ev) return;
    event_ = std::move(ev);
    token_ = event_->Subscribe(std::move(fn));
}

void PedalListener::Reset() {
    // The token means something only together with event_. Holding the event by shared_ptr keeps
    // it alive until this call, even if the input controller that created it has gone.
    if (event_) event_->Unsubscribe(token_);
    event_.reset();
    token_ = 0;
}

// CarMovement

void CarMovement::Awake() {
    // The input controller must be findable by now, since the subscription is not retried later.
    // Capturing `this` is matched by gas_ and brake_ being members: their destructors unsubscribe
    // along with the component.
    body = GetComponent<Rigidbody>();
    if (PlayerInputController* input = FindPlayerInputController()) {
        gas_.Listen(input->gasPedalEventObject, [this](bool v) { GasPedalInput(v); });
        brake_.Listen(input->brakePedalEventObject, [this](bool v) { BrakePedalInput(v); });
    }
}

void CarMovement::FixedUpdate() {
    if (!carControlOn) return;
    Rigidbody* b = body.get();
    if (!b) return;
    const float dt = Time::fixedDeltaTime();

    // Speed along world z; gas wins over brake.
    Vec3 v = b->velocity();
    if (accelerate) {
        const float cap = maxSpeed + speedBonus;
        if (v.z < cap)
            b->AddForce(Vec3(0.f, 0.f, acceleration + accBonus), ForceMode::Acceleration);
        else
            b->SetVelocity(Vec3(v.x, v.y, cap));
    } else {
        // With the defaults, braking slows by 1 * 1.5 = 1.5 and coasting by 0.5.
        const float slowDown = brake ? acceleration * brakingCoef : decceleration;
        // At or below minSpeed the forward speed is set to minSpeed, so a car under control keeps
        // rolling at 2 by default and never comes to a stop here.
        if (v.z > minSpeed)
            b->AddForce(Vec3(0.f, 0.f, -slowDown), ForceMode::Acceleration);
        else
            b->SetVelocity(Vec3(v.x, v.y, minSpeed));
    }

    const float target = PlayerInputController::steeringValue * (steeringCoef + steeringBonus);
    // Closes a fraction of the gap each step. With a coefficient of 5 and a step of 0.02 s the
    // fraction is 0.1, so a target of 1 gives 0.1, then 0.19. The clamp stops a long step from
    // overshooting the target.
    currentSteering += (target - currentSteering) * math::Clamp01(dt * steeringSmoothCoef);
    // Read again because the branches above may have set z; the older copy would undo that.
    v = b->velocity();
    b->SetVelocity(Vec3(currentSteering, v.y, v.z));
}

// NoseRaiser

void NoseRaiser::Awake() {
    inputController = FindPlayerInputController();
    if (inputController) gas_.Listen(inputController->gasPedalEventObject, [this](bool v) { GasPedalInput(v); });
}

void NoseRaiser::FixedUpdate() {
    Transform& t = transform();
    if (!carControlOn) {
        t.SetLocalEulerAngles(Vec3(-90.f, 0.f, 0.f));  // the part's rest pose
        // Cleared together with the pose: the amount must match the real tilt, or the later
        // lowering would turn the part past its rest.
        currentRaiseAmount = 0.f;
        return;
    }
    // The limit is tested before the step, so the tilt may pass raiseAmount by less than one step.
    // With 5 and 1 it takes five steps up and, after release, five down.
    if (accelerate && currentRaiseAmount < raiseAmount) {
        t.Rotate(Vec3(1.f, 0.f, 0.f), -raiseTime);
        currentRaiseAmount += raiseTime;
    } else if (!accelerate && currentRaiseAmount > 0.f) {
        t.Rotate(Vec3(1.f, 0.f, 0.f), raiseTime);
        currentRaiseAmount -= raiseTime;
    }
}

// NoseDegrader

void NoseDegrader::Awake() {
    body = GetComponentInParent<Rigidbody>();
    inputController = FindPlayerInputController();
    if (inputController) brake_.Listen(inputController->brakePedalEventObject, [this](bool v) { BrakePedalInput(v); });
}

void NoseDegrader::FixedUpdate() {
    Transform& t = transform();
    if (!carControlOn) {
        t.SetLocalEulerAngles(Vec3(-90.f, 0.f, 0.f));
        currentDegradeAmount = 0.f;
        return;
    }
    // Without a body the speed counts as 0, so the nose never dips. With minSpeed at 2 the dip
    // needs more than 2.2; below that the nose comes back up even while the brake is held.
    const float z = body ? body->velocity().z : 0.f;
    const bool braking = brake && z > CarMovement::minSpeed * 1.1f;
    if (braking && currentDegradeAmount < degradeAmount) {
        t.Rotate(Vec3(1.f, 0.f, 0.f), degradeTime);
        currentDegradeAmount += degradeTime;
    } else if (!braking && currentDegradeAmount > 0.f) {
        t.Rotate(Vec3(1.f, 0.f, 0.f), -degradeTime);
        currentDegradeAmount -= degradeTime;
    }
}

// NoseRotator

void NoseRotator::FixedUpdate() {
    if (!carControlOn) return;
    const float dt = Time::fixedDeltaTime();
    currentRotation += (rotationAngle * PlayerInputController::steeringValue - currentRotation) * math::Clamp01(smoothCoef * dt);
    Transform& t = transform();
    // Only the yaw is replaced; x and z keep whatever else set them.
    const Vec3 e = t.localEulerAngles();
    t.SetLocalEulerAngles(Vec3(e.x, currentRotation, e.z));
}

// ChaseSwayer

void ChaseSwayer::FixedUpdate() {
    if (!carControlOn || !axis) return;
    // Both arrays need an entry for carNo. The error is logged once per component, not on each
    // physics step.
    if (carNo < 0 || static_cast<size_t>(carNo) >= swayAmount.size() || static_cast<size_t>(carNo) >= swaySpeed.size()) {
        if (!warned_) {
            warned_ = true;
            Log::Error("ChaseSwayer on '" + gameObject()->name + "': no sway values for car " + std::to_string(carNo));
        }
        return;
    }
    const float amount = swayAmount[static_cast<size_t>(carNo)];
    const float speed = swaySpeed[static_cast<size_t>(carNo)];
    const Vec3 turnAxis = axis->transform().forward();
    Transform& t = transform();
    const float eps = math::kEpsilon;

    float s = PlayerInputController::steeringValue;
    if (s > eps && currentSway <= std::fabs(s) * amount) {
        t.Rotate(turnAxis, amount);
        currentSway += speed;
    }
    s = PlayerInputController::steeringValue;
    if (s < eps && currentSway >= -std::fabs(s) * amount) {
        t.Rotate(turnAxis, -amount);
        currentSway -= speed;
    }
    s = PlayerInputController::steeringValue;
    // The exact float comparison works because the input controller writes this same constant for
    // neutral; a value merely close to it counts as right or left above.
    if (s == eps) {
        if (currentSway > eps) {
            t.Rotate(turnAxis, -amount);
            currentSway -= speed;
        }
        if (currentSway < eps) {
            t.Rotate(turnAxis, amount);
            currentSway += speed;
        }
    }
}

// WheelRotator

void WheelRotator::FixedUpdate() { transform().Rotate(Vec3(1.f, 0.f, 0.f), rotationSpeed * Time::fixedDeltaTime()); }

}  // namespace pileup
