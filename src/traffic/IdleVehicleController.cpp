/*
 * Adds the vehicle's transform to the shared civilian list at start.
 */
#include "traffic/IdleVehicleController.h"

#include "traffic/TrafficManager.h"

namespace pileup {

void IdleVehicleController::Start() { TrafficManager::civilianList.push_back(&transform()); }

}  // namespace pileup
