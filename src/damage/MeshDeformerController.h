#pragma once
// Receives a car's collisions, filters them by layer, dents through the car's mesh deformer and
// remembers the first accepted one: the car's first crash.
#include <cstdint>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Routine.h"

namespace pileup {

class CarController;
class CarWheelController;
class MeshDeformer;
class Transform;
struct Collision;

class MeshDeformerController : public Component {
public:
    int32_t deformLayers = 0;  // layer mask: the layers whose collisions count

    bool IsDeformed() const { return isDeformed; }
    bool IsCrashedToSnowman() const { return isCrashedToSnowman; }
    MeshDeformer* GetMeshDeformer() const;
    CarWheelController* GetCarWheelController() const;

    void SetIsDeformed(const Collision& collision);
    virtual void FirstCrashAction();

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void OnCollisionEnter(const Collision& collision) override;

protected:
    Ref<MeshDeformer> meshDeformer;
    Ref<CarWheelController> carWheelController;
    bool isDeformed = false;
    bool isCrashedToSnowman = false;

    Routine StartRoutine();

private:
    Subscription groundLayerAdd_;
};

class CivilianMeshDeformerController : public MeshDeformerController {
public:
    CarController* carController = nullptr;
    float leftLimit = -1e9f;
    float rightLimit = 1e9f;
    float upLimit = 1e9f;
    float downLimit = -1e9f;
    Transform* myTransform = nullptr;

    // Returns the car to the pool once it has left the play area.
    void WorldLimit();
    void Explode() { FirstCrashAction(); }
    void FirstCrashAction() override;

    void Awake() override;
    void Update() override;
};

}  // namespace pileup
