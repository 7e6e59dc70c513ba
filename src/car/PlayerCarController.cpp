/*
 * Reads the stick and the touch flag in Update and applies them to the body in FixedUpdate, with
 * horizontalInput and verticalInput as the link between the two. Until the first touch clears
 * isStop, neither driving nor body animation runs, though the follower still tracks the car. Each
 * physics step checks the ground first, because driving and visuals both branch on isOnGround.
 * Speed boosts run as coroutines that change maxSpeed, acceleration and raiseAmount directly, so
 * the driving code needs no knowledge of them.
 */
#include "car/PlayerCarController.h"

#include <algorithm>
#include <cmath>

#include "car/CarActions.h"
#include "car/CarEngineSound.h"
#include "car/CollectablesActions.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/gfx/ParticleSystem.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"

namespace pileup {

PlayerCarController::PlayerCarController() = default;

void PlayerCarController::EnablePlayerController() {
    joystick.Enable();
    SetEnabled(true);
}

void PlayerCarController::DisablePlayerController() {
    joystick.Disable();
    SetEnabled(false);
    SetWreck(true);
}

void PlayerCarController::OnEnable() {
    joystick.Enable();
    speedBoostSubscription_ =
        Subscription(CollectablesActions::OnSpeedBoostCollect, [this](float m, float a, float d) { IncreaseSpeed(m, a, d); });
}

void PlayerCarController::OnDisable() {
    joystick.Disable();
    // Covers a car disabled in mid-air before its next Update could report it; the landing must
    // still count.
    AddGroundLayerToDeformer();
    if (CarEngineSound* sound = carAudioController.get()) sound->StopEngineSound();
    if (ParticleSystem* p = speedUpParticle.get()) p->Stop();
    speedBoostSubscription_.Reset();
}

void PlayerCarController::AddGroundLayerToDeformer() {
    // Does its work once, on the first call that finds a started car off the ground. The flag is
    // set even when there is no deformer to notify.
    if (isStop || isOnGround || isGroundLayerAdd) return;
    // Once airborne, landing on the road counts as a crash.
    if (MeshDeformerController* d = deformerController.get()) CarActions::OnGroundLayerAdd.Raise(d);
    isGroundLayerAdd = true;
}

void PlayerCarController::Update() {
    if (isStop && CarActions::isTouchingScreen) isStop = false;
    if (!isStop) {
        // At a limit only the outward half of the stick is dropped: at x = 8 a push to the right
        // becomes 0, while a push to the left passes and brings the car back. currentSteering
        // still eases down, so the car may slide slightly past the limit.
        horizontalInput = joystick.ReadValue<Vec2>().x;
        const float x = transform().position().x;
        if (x >= rightLimit) {
            if (horizontalInput > 0.f) horizontalInput = 0.f;
        } else if (x <= leftLimit) {
            if (horizontalInput < 0.f) horizontalInput = 0.f;
        }
        // Holds exactly 1 or 0, which is what makes the == 1.f tests in the physics step reliable.
        verticalInput = (isOnGround && CarActions::isTouchingScreen) ? 1.f : 0.f;
    }
    AddGroundLayerToDeformer();
}

bool PlayerCarController::CheckGround() {
    // Latches: once a check fails, isOnGround stays false and the sphere is not tested again, so
    // touching the road later does not restore driving.
    if (!isOnGround) return false;
    return Physics::CheckSphere(transform().position() + checkerPosition, checkerRadius, groundLayers);
}

void PlayerCarController::FixedUpdate() {
    const float dt = Time::fixedDeltaTime();
    isOnGround = CheckGround();
    if (!isStop) CarMovement(dt);
    if (carBody && !isStop) CarVisuals(dt);
    if (!isStop)
        if (Rigidbody* body = myBody.get()) currentSpeed = body->velocity().z;
    MoveFollower(dt);
}

void PlayerCarController::CarMovement(float dt) {
    Rigidbody* body = myBody.get();
    if (!body) return;
    // With a coefficient of 15 and a 0.02 s step, 0.3 of the gap closes each time: full stick aims
    // at 0.5, giving 0.15, then 0.255.
    currentSteering += (horizontalInput * horizontalMovementSpeed - currentSteering) * math::Clamp01(dt * steeringCoef);
    Vec3 v = body->velocity();
    body->SetVelocity(Vec3(currentSteering, v.y, v.z));
    // Off the ground the sideways control above still works, but there is neither thrust nor
    // slowing.
    if (!isOnGround) return;
    v = body->velocity();
    const Vec3 forward = transform().forward();
    if (verticalInput == 1.f) {
        // Above maxSpeed the car only stops gaining thrust. One left too fast by an expired boost
        // is not slowed here until the finger lifts.
        if (v.z < maxSpeed) body->AddForce(forward * acceleration, ForceMode::Acceleration);
    } else if (v.z > minSpeed) {
        body->AddForce(-forward * deceleration, ForceMode::Acceleration);
    } else {
        // Coasting ends in a full stop: from minSpeed downwards the forward speed is cut to 0.
        body->SetVelocity(Vec3(v.x, v.y, 0.f));
    }
}

// The caller has checked carBody. Roll and pitch go on the body mesh, but yaw goes on the car's
// own transform and so also turns the forward direction that CarMovement pushes along.
void PlayerCarController::CarVisuals(float dt) {
    if (!isOnGround) {
        carBody->SetLocalEulerAngles(Vec3(0.f));
        return;
    }
    tiltCurrentRotation += (-horizontalInput * tiltAngle - tiltCurrentRotation) * math::Clamp01(tiltCoef * dt);
    Vec3 e = carBody->localEulerAngles();
    carBody->SetLocalEulerAngles(Vec3(e.x, e.y, tiltCurrentRotation));

    noseCurrentRotation += (horizontalInput * rotationAngle - noseCurrentRotation) * math::Clamp01(smoothCoef * dt);
    e = transform().localEulerAngles();
    transform().SetLocalEulerAngles(Vec3(e.x, noseCurrentRotation, e.z));

    // currentRaiseAmount records how far the nose is up. During a boost raiseAmount doubles, so a
    // nose held at 5 climbs on to 10.
    if (verticalInput == 1.f && currentRaiseAmount < raiseAmount) {
        carBody->Rotate(Vec3(1.f, 0.f, 0.f), -raiseTime);
        currentRaiseAmount += raiseTime;
    } else if (verticalInput != 1.f && currentRaiseAmount > 0.f) {
        carBody->Rotate(Vec3(1.f, 0.f, 0.f), raiseTime);
        currentRaiseAmount -= raiseTime;
    }
}

void PlayerCarController::MoveFollower(float dt) {
    if (!playerFollower) return;
    const Vec3 car = transform().position();
    Vec3 pos = playerFollower->position();
    // Height and distance are copied at once; only x is eased, towards one of three lanes: -limit,
    // 0 or limit.
    pos = Vec3(pos.x, car.y, car.z);
    float targetX = 0.f;
    if (car.x > carLimit)
        targetX = limit;
    else if (car.x < -carLimit)
        targetX = -limit;
    // The eased fraction is e^(-speed*dt) itself: a larger followerSpeed trails more slowly.
    const float f = std::min(std::exp(-followerSpeed * dt), 1.f);
    pos.x += (targetX - pos.x) * f;
    playerFollower->SetPosition(pos);
}

void PlayerCarController::IncreaseSpeed(float maxSpeedBoost, float accelerationBoost, float boostDuration) {
    StartCoroutine(SpeedUp(maxSpeedBoost, accelerationBoost, boostDuration));
}

// The parameters are taken by value, so the coroutine keeps its own copies across the wait and
// removes exactly what it added, even when boosts overlap.
Routine PlayerCarController::SpeedUp(float maxSpeedBoost, float accelerationBoost, float boostDuration) {
    const bool first = speedUpCounter == 0;
    ++speedUpCounter;
    maxSpeed += maxSpeedBoost;
    acceleration += accelerationBoost;
    // Only the first of several overlapping boosts doubles the nose lift, and only the last to
    // finish halves it. With two, the counter goes 1, 2, 1, 0 and raiseAmount goes 5, 10, 10, 5.
    if (first) {
        raiseAmount *= 2.f;
        if (ParticleSystem* p = speedUpParticle.get()) p->Play();
    }
    co_await WaitForSeconds(boostDuration);
    Log::Info("Finish");
    maxSpeed -= maxSpeedBoost;
    acceleration -= accelerationBoost;
    --speedUpCounter;
    if (speedUpCounter == 0) {
        raiseAmount /= 2.f;
        if (ParticleSystem* p = speedUpParticle.get()) p->Stop();
    }
}

}  // namespace pileup
