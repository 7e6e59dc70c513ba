#pragma once
// The player car's engine sound: its pitch climbs with the car's speed.
#include "car/CarEngineSound.h"
#include "platform/core/Object.h"

namespace pileup {

class AudioSource;
class PlayerCarController;

class CarAudioController : public CarEngineSound {
public:
    Ref<AudioSource> carAudio;  // the looping engine sound
    float minPitch = 1.f;       // at or below the car's minimum speed
    float maxPitch = 60.f;      // at the car's starting top speed
    float pitchCoef = 60.f;     // speed per unit of pitch above minPitch

    float defaultCoef = 1.f;  // maxPitch over the car's starting maxSpeed
    float pitchFromCar = 0.f;
    float minSpeed = 0.f;
    float currentSpeed = 0.f;
    Ref<PlayerCarController> playerCarController;

    void Start() override;
    void Update() override;
    void OnDisable() override;
};

}  // namespace pileup
