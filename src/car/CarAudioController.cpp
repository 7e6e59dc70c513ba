#include "car/CarAudioController.h"

#include "car/CarActions.h"
#include "car/PlayerCarController.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/SoundFx.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"

namespace pileup {

void CarAudioController::Start() {
    if (AudioSource* a = carAudio.get()) loadVolume_ = a->volume();
    if (AudioSource* c = coastAudio.get()) coastVolume_ = c->volume();
    playerCarController = GetComponent<PlayerCarController>();
    PlayerCarController* car = playerCarController.get();
    if (!car) return;
    minSpeed = car->MinSpeed();
    currentSpeed = car->CurrentSpeed();
    // A car without a top speed keeps the default ratio rather than dividing by zero.
    if (car->MaxSpeed() > 0.f) defaultCoef = maxPitch / car->MaxSpeed();
    load_ = CarActions::isTouchingScreen ? 1.f : 0.f;
    lastPitch_ = minPitch;
    SetLevels(minPitch, 1.f, 1.f);
}

void CarAudioController::Update() {
    const float dt = Time::unscaledDeltaTime();
    if (windingDown_) {
        // The engine dies away over releaseTime, dropping in pitch as it goes.
        windDown_ += dt;
        const float left = releaseTime > 0.f ? 1.f - windDown_ / releaseTime : 0.f;
        if (left <= 0.f) {
            SetEnabled(false);
            return;
        }
        SetLevels(lastPitch_, left * left, 0.7f + 0.3f * left);
        return;
    }
    PlayerCarController* car = playerCarController.get();
    if (!car) return;
    currentSpeed = car->CurrentSpeed();
    pitchFromCar = currentSpeed / pitchCoef;
    // The throttle follows the finger, quickly but without a click.
    const float target = CarActions::isTouchingScreen ? 1.f : 0.f;
    const float step = loadTime > 0.f ? dt / loadTime : 1.f;
    load_ = load_ < target ? std::min(target, load_ + step) : std::max(target, load_ - step);
    if (!carAudio) return;
    float pitch = minPitch;
    if (currentSpeed > minSpeed) {
        // The cap follows the car's current top speed, so a boost lets the engine climb higher.
        const float cap = defaultCoef * car->MaxSpeed();
        pitch = math::Clamp(pitchFromCar + minPitch, minPitch, cap > minPitch ? cap : minPitch);
    }
    lastPitch_ = pitch;
    SetLevels(pitch, 1.f, 1.f);
}

void CarAudioController::SetLevels(float pitch, float fade, float bend) {
    AudioSource* a = carAudio.get();
    if (!a) return;
    a->SetPitch(pitch * bend);
    AudioSource* c = coastAudio.get();
    if (!c) {
        if (fade < 1.f) a->SetVolume(loadVolume_ * fade);
        return;
    }
    // Under load the engine is the loop as made; lifting off brings in the duller coast loop,
    // a little lower, and takes the load loop away.
    a->SetVolume(loadVolume_ * load_ * fade);
    c->SetVolume(coastVolume_ * (1.f - load_) * fade);
    c->SetPitch(pitch * 0.96f * bend);
}

void CarAudioController::StopEngineSound() {
    PlayerCarController* car = playerCarController.get();
    // The car's control was switched off (its first crash): the crash, then the engine winds
    // down. Torn down with its scene, it just falls silent.
    if (car && !car->enabled() && isActiveAndEnabled() && !windingDown_) {
        SoundFx::Play("crash", crashVolume);
        windingDown_ = true;
        windDown_ = 0.f;
        return;
    }
    SetEnabled(false);
}

void CarAudioController::OnDisable() {
    if (carAudio) carAudio->SetEnabled(false);
    if (coastAudio) coastAudio->SetEnabled(false);
}

}  // namespace pileup
