#include "car/CarAudioController.h"

#include "car/PlayerCarController.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/GameObject.h"

namespace pileup {

void CarAudioController::Start() {
    playerCarController = GetComponent<PlayerCarController>();
    PlayerCarController* car = playerCarController.get();
    if (!car) return;
    minSpeed = car->MinSpeed();
    currentSpeed = car->CurrentSpeed();
    // A car without a top speed keeps the default ratio rather than dividing by zero.
    if (car->MaxSpeed() > 0.f) defaultCoef = maxPitch / car->MaxSpeed();
}

void CarAudioController::Update() {
    PlayerCarController* car = playerCarController.get();
    if (!car) return;
    currentSpeed = car->CurrentSpeed();
    pitchFromCar = currentSpeed / pitchCoef;
    if (!carAudio) return;
    if (currentSpeed <= minSpeed) {
        carAudio->SetPitch(minPitch);
    } else {
        // The cap follows the car's current top speed, so a boost lets the engine climb higher.
        const float cap = defaultCoef * car->MaxSpeed();
        carAudio->SetPitch(math::Clamp(pitchFromCar + minPitch, minPitch, cap > minPitch ? cap : minPitch));
    }
}

void CarAudioController::OnDisable() {
    if (carAudio) carAudio->SetEnabled(false);
}

}  // namespace pileup
