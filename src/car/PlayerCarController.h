#pragma once
// The player's car: waits for the first touch, then drives along +z while the finger is held,
// coasts when it is lifted, slides sideways under the stick between two limits, animates its body
// and applies speed pick-ups as timed boosts.
#include <cstdint>

#include "car/CarController.h"
#include "platform/core/Event.h"
#include "platform/core/MathTypes.h"
#include "platform/core/Routine.h"
#include "platform/ui/InputAction.h"

namespace pileup {

class CarEngineSound;
class MeshDeformerController;
class ParticleSystem;

class PlayerCarController : public CarController {
public:
    PlayerCarController();

    // Designer values and state, in the order the car uses them.
    // Steering; only x is read. The designer binds it to the on-screen stick's control.
    InputAction joystick{"joystick", InputActionType::Value};
    float horizontalInput = 0.f;
    float verticalInput = 0.f;
    float leftLimit = -8.f;
    float rightLimit = 8.f;
    float horizontalMovementSpeed = 0.5f;
    float steeringCoef = 15.f;
    float currentSteering = 0.f;
    float checkerRadius = 1.f;
    Vec3 checkerPosition{0.f};  // world axes, not turned with the car
    int groundLayers = 0;       // layer mask
    bool isOnGround = true;
    float tiltAngle = 5.f;
    float tiltCoef = 1.f;
    float tiltCurrentRotation = 0.f;
    float rotationAngle = 5.f;
    float smoothCoef = 1.f;
    float noseCurrentRotation = 0.f;
    float raiseAmount = 5.f;
    float raiseTime = 1.f;  // degrees of pitch per physics step
    float currentRaiseAmount = 0.f;
    int32_t speedUpCounter = 0;
    Transform* playerFollower = nullptr;  // a scene object that outlives the car's hooks
    float limit = 0.f;
    float carLimit = 0.f;
    float followerSpeed = 0.f;
    Ref<ParticleSystem> speedUpParticle;
    Transform* carBody = nullptr;  // the mesh deformer hands over its body-part parent
    Ref<CarEngineSound> carAudioController;
    Ref<MeshDeformerController> deformerController;
    bool isGroundLayerAdd = false;
    bool isStop = true;

    float HorizontalInput() const { return horizontalInput; }
    bool IsOnGround() const { return isOnGround; }

    void EnablePlayerController();
    void DisablePlayerController();
    // Starts one boost and returns at once; boosts stack.
    void IncreaseSpeed(float maxSpeedBoost, float accelerationBoost, float boostDuration);

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void FixedUpdate() override;

private:
    Routine SpeedUp(float maxSpeedBoost, float accelerationBoost, float boostDuration);
    void AddGroundLayerToDeformer();
    bool CheckGround();
    void CarMovement(float dt);
    void CarVisuals(float dt);
    void MoveFollower(float dt);
    Subscription speedBoostSubscription_;
};

}  // namespace pileup
