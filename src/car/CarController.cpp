/*
 * Reads the shared body's speed to tell whether a car rests, and switches that body's sleep delay
 * for wrecks.
 */
#include "car/CarController.h"

#include <glm/geometric.hpp>

#include "platform/physics/Rigidbody.h"

namespace pileup {

bool CarController::IsStop() const {
    const Rigidbody* body = myBody.get();
    return !body || glm::length(body->velocity()) <= 0.5f;
}

void CarController::SetWreck(bool wreck) {
    if (Rigidbody* body = myBody.get()) body->SetSleepDelay(wreck ? kWreckSleepDelay : Rigidbody::kDefaultSleepDelay);
}

}  // namespace pileup
