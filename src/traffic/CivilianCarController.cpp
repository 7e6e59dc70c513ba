/*
 * Drives a car along its own forward axis at currentSpeed, which each enabling resets to maxSpeed.
 */
#include "traffic/CivilianCarController.h"

#include "platform/core/GameObject.h"
#include "platform/physics/Rigidbody.h"

namespace pileup {

void CivilianCarController::OnEnable() {
    currentSpeed = maxSpeed;
    SetWreck(false);  // back from the pool
}

void CivilianCarController::FixedUpdate() {
    if (isExploded) return;
    const Vec3 f = transform().forward();
    verticalMovement = f * currentSpeed;
    Rigidbody* body = myBody.get();
    if (!body) return;
    const Vec3 v = body->velocity();
    // Only x and z are driven; the body keeps its own vertical velocity, so it can still fall.
    body->SetVelocity(Vec3(f.x * currentSpeed, v.y, f.z * currentSpeed));
}

}  // namespace pileup
