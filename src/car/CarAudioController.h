#pragma once
// The player car's engine sound: its pitch climbs with the car's speed, it pulls harder while the
// finger is down and backs off when it lifts, and at the crash it winds down instead of stopping.
#include "car/CarEngineSound.h"
#include "platform/core/Object.h"

namespace pileup {

class AudioSource;
class PlayerCarController;

class CarAudioController : public CarEngineSound {
public:
    Ref<AudioSource> carAudio;  // the looping engine sound (under load)
    float minPitch = 1.f;       // at or below the car's minimum speed
    float maxPitch = 60.f;      // at the car's starting top speed
    float pitchCoef = 60.f;     // speed per unit of pitch above minPitch

    float defaultCoef = 1.f;  // maxPitch over the car's starting maxSpeed
    float pitchFromCar = 0.f;
    float minSpeed = 0.f;
    float currentSpeed = 0.f;
    Ref<PlayerCarController> playerCarController;

    // The same engine off the throttle, crossfaded in while no finger is down; optional.
    Ref<AudioSource> coastAudio;
    float loadTime = 0.12f;    // seconds for the crossfade between load and coast
    float releaseTime = 0.4f;  // seconds the engine takes to wind down at the crash
    float crashVolume = 1.f;   // of the crash sound when the car's control is taken away

    float Load() const { return load_; }
    bool IsWindingDown() const { return windingDown_; }

    void Start() override;
    void Update() override;
    void OnDisable() override;
    void StopEngineSound() override;

private:
    void SetLevels(float pitch, float fade, float bend);
    float load_ = 0.f;
    float loadVolume_ = 1.f;
    float coastVolume_ = 1.f;
    bool windingDown_ = false;
    float windDown_ = 0.f;
    float lastPitch_ = 1.f;
};

}  // namespace pileup
