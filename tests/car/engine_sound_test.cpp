// The engine sound's pitch against the player car's speed, and the stick driving the player car.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "car/CarActions.h"
#include "car/CarAudioController.h"
#include "car/CustomStick.h"
#include "car/PlayerCarController.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/SoundBank.h"
#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/UISystem.h"

namespace pileup {
namespace {

class EngineSoundTest : public testing::EngineTest {
protected:
    // A player car waiting for its first touch (so its speed is whatever the test sets).
    void MakeCar(float maxSpeed, float minSpeed = 0.f) {
        World::Get().BeginBatch();
        GameObject* root = GameObject::Create("PlayerCar");
        auto* body = root->AddComponent<Rigidbody>();
        body->SetUseGravity(false);
        root->AddComponent<BoxCollider>();
        car = root->AddComponent<PlayerCarController>();
        car->myBody = body;
        car->maxSpeed = maxSpeed;
        car->minSpeed = minSpeed;
        car->joystick.AddBinding(CustomStick::kDefaultControlPath);
        audio = root->AddComponent<AudioSource>();
        audio->SetClip(SoundBank::Get("engine"));
        audio->SetLoop(true);
        sound = root->AddComponent<CarAudioController>();
        sound->carAudio = audio;
        sound->minPitch = 1.f;
        car->carAudioController = sound;
        World::Get().EndBatch();
        Frames(1);
    }
    float PitchAt(float speed) {
        car->currentSpeed = speed;
        Frames(1);
        return audio->pitch();
    }
    PlayerCarController* car = nullptr;
    AudioSource* audio = nullptr;
    CarAudioController* sound = nullptr;
};

TEST_F(EngineSoundTest, PitchClimbsWithSpeedAboveTheMinimum) {
    MakeCar(30.f, 2.f);
    EXPECT_FLOAT_EQ(sound->defaultCoef, 2.f);  // 60 / 30
    EXPECT_FLOAT_EQ(sound->minSpeed, 2.f);
    EXPECT_FLOAT_EQ(PitchAt(30.f), 1.5f);  // 30 / 60 + 1; the cap of 60 does not bind
    EXPECT_FLOAT_EQ(PitchAt(12.f), 1.2f);
    EXPECT_EQ(PitchAt(2.f), 1.f);  // at the minimum: exactly minPitch
    EXPECT_EQ(PitchAt(0.f), 1.f);
}

TEST_F(EngineSoundTest, CapFollowsTheCurrentTopSpeedDuringABoost) {
    MakeCar(30.f);
    sound->pitchCoef = 1.f;
    sound->defaultCoef = 10.f / 30.f;  // as a maxPitch of 10 gives
    EXPECT_FLOAT_EQ(PitchAt(30.f), 10.f);
    car->maxSpeed = 60.f;  // a speed boost raises the top speed
    EXPECT_FLOAT_EQ(PitchAt(30.f), 20.f);
}

// Taking the control away (the first crash) winds the engine down over releaseTime, falling in
// pitch and volume, then silences it; it no longer follows the speed.
TEST_F(EngineSoundTest, DisablingTheCarControlWindsTheEngineDownThenSilencesIt) {
    MakeCar(30.f);
    car->currentSpeed = 20.f;
    Frames(1);
    EXPECT_TRUE(audio->enabled());
    const float driving = audio->pitch();
    const float loud = audio->volume();
    car->DisablePlayerController();
    EXPECT_TRUE(sound->IsWindingDown());
    car->currentSpeed = 30.f;
    RealSeconds(sound->releaseTime * 0.5f);
    EXPECT_TRUE(audio->enabled());
    EXPECT_LT(audio->pitch(), driving) << "winding down, not following the speed";
    EXPECT_LT(audio->volume(), loud * 0.5f);
    RealSeconds(sound->releaseTime * 0.5f + 0.05f);
    EXPECT_FALSE(sound->enabled());
    EXPECT_FALSE(audio->enabled());
    const float after = audio->pitch();
    Frames(2);
    EXPECT_EQ(audio->pitch(), after);
}

// Torn down with its scene rather than crashed, the engine stops at once.
TEST_F(EngineSoundTest, DeactivatedWithItsCarTheEngineStopsAtOnce) {
    MakeCar(30.f);
    car->gameObject()->SetActive(false);
    EXPECT_FALSE(sound->IsWindingDown());
    EXPECT_FALSE(sound->enabled());
}

// With a coast loop, lifting the finger crossfades from the engine under load to the engine
// off the throttle within loadTime, and a touch brings the load back.
TEST_F(EngineSoundTest, LiftingTheFingerChangesTheLoad) {
    MakeCar(30.f);
    GameObject* root = car->gameObject();
    auto* coast = root->AddComponent<AudioSource>();
    coast->SetClip(SoundBank::Get("engine-coast"));
    coast->SetLoop(true);
    coast->SetVolume(0.6f);
    audio->SetVolume(0.6f);
    sound->coastAudio = coast;
    sound->Start();  // takes the designer volumes again
    CarActions::isTouchingScreen = true;
    RealSeconds(sound->loadTime + 0.05f);
    EXPECT_FLOAT_EQ(sound->Load(), 1.f);
    EXPECT_FLOAT_EQ(audio->volume(), 0.6f);
    EXPECT_FLOAT_EQ(coast->volume(), 0.f);
    CarActions::isTouchingScreen = false;
    Frames(1);
    EXPECT_GT(sound->Load(), 0.f) << "a crossfade, not a cut";
    EXPECT_LT(sound->Load(), 1.f);
    RealSeconds(sound->loadTime + 0.05f);
    EXPECT_FLOAT_EQ(audio->volume(), 0.f);
    EXPECT_FLOAT_EQ(coast->volume(), 0.6f);
    EXPECT_LT(coast->pitch(), audio->pitch()) << "off the throttle it sits a little lower";
}

TEST_F(EngineSoundTest, TheStickStartsAndSteersThePlayerCar) {
    InstallUI();
    Input::SetScreenSize(Vec2(540.f, 960.f));
    MakeCar(30.f);
    BuildDrivingStick();
    Frames(2);
    EXPECT_TRUE(car->isStop);
    Input::PointerDown(0, Vec2(500.f, 900.f));  // far from the stick's rest position
    Frames(1);
    EXPECT_TRUE(CarActions::isTouchingScreen);
    EXPECT_FALSE(car->isStop);                   // the first frame with the flag starts the car
    Input::PointerMove(0, Vec2(487.5f, 900.f));  // 25 stick units at this screen's half scale
    Frames(1);
    EXPECT_FLOAT_EQ(car->HorizontalInput(), -0.5f);
    Input::PointerUp(0, Vec2(487.5f, 900.f));
    Frames(1);
    EXPECT_FALSE(CarActions::isTouchingScreen);
    EXPECT_FALSE(car->isStop);  // lifting never returns it to waiting
    EXPECT_EQ(car->HorizontalInput(), 0.f);
}

}  // namespace
}  // namespace pileup
