/*
 * Turns a car's collisions into dents and a one-time first-crash reaction. OnCollisionEnter drops
 * contacts outside deformLayers, lets SetIsDeformed latch the first accepted one and run the
 * virtual FirstCrashAction, then passes the contact to the mesh deformer. The civilian version
 * extends that reaction: it disables its controller, moves to the crashed layer and registers with
 * TrafficManager. Its Update hands the car back to the pool once it reaches a limit.
 */
#include "damage/MeshDeformerController.h"

#include "car/CarActions.h"
#include "car/CarController.h"
#include "car/CarWheelController.h"
#include "car/PhysicsLayers.h"
#include "damage/MeshDeformer.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Physics.h"
#include "traffic/CivilianCarController.h"
#include "traffic/TrafficManager.h"

namespace pileup {

MeshDeformer* MeshDeformerController::GetMeshDeformer() const { return meshDeformer.get(); }
CarWheelController* MeshDeformerController::GetCarWheelController() const { return carWheelController.get(); }

void MeshDeformerController::OnEnable() {
    // The event carries its target, so a controller reacts only when it is the one named.
    groundLayerAdd_ = Subscription(CarActions::OnGroundLayerAdd, [this](MeshDeformerController* d) {
        if (d == this) deformLayers |= LayerBit(layers::kGround);
    });
}

void MeshDeformerController::OnDisable() { groundLayerAdd_.Reset(); }

void MeshDeformerController::Start() { StartCoroutine(StartRoutine()); }

Routine MeshDeformerController::StartRoutine() {
    // The car's model, which holds the deformer, may be put under the car after this exists.
    while (!meshDeformer) {
        // The loop ends on the deformer alone, so carWheelController may still be null afterwards
        // and its users must check.
        meshDeformer = GetComponentInChildren<MeshDeformer>();
        carWheelController = GetComponentInChildren<CarWheelController>();
        if (!meshDeformer) co_await WaitForEndOfFrame();
    }
}

void MeshDeformerController::OnCollisionEnter(const Collision& collision) {
    GameObject* other = collision.gameObject;
    if (!other || !LayerInMask(other->layer(), deformLayers)) return;
    // Contacts that arrive before StartRoutine has found either part are ignored, so they do not
    // use up the one-time first crash.
    if (!meshDeformer && !carWheelController) return;
    SetIsDeformed(collision);
    if (MeshDeformer* deformer = meshDeformer.get()) deformer->Deform(collision, other->layer() == layers::kGround);
}

void MeshDeformerController::SetIsDeformed(const Collision& collision) {
    if (isDeformed) return;
    // Latched before the reaction, so code run from FirstCrashAction already sees IsDeformed as
    // true.
    isDeformed = true;
    FirstCrashAction();
    // Known only after the first-crash reaction has run.
    isCrashedToSnowman = collision.gameObject && collision.gameObject->CompareTag(tags::kFail);
}

void MeshDeformerController::FirstCrashAction() {
    if (CarWheelController* wheels = carWheelController.get()) wheels->SetEnabled(false);
}

void CivilianMeshDeformerController::Awake() {
    carController = GetComponent<CarController>();
    myTransform = &transform();
}

void CivilianMeshDeformerController::Update() { WorldLimit(); }

void CivilianMeshDeformerController::FirstCrashAction() {
    MeshDeformerController::FirstCrashAction();
    if (carController) carController->SetEnabled(false);
    if (MeshDeformer* deformer = meshDeformer.get())
        if (GameObject* colliders = deformer->ColliderParent()) colliders->SetLayer(layers::kCrashed);
    gameObject()->SetLayer(layers::kCrashed);
    if (TrafficManager* traffic = TrafficManager::instance.get())
        if (carController) traffic->AddCrashedCivilian(carController);
}

void CivilianMeshDeformerController::WorldLimit() {
    if (!myTransform) return;
    const Vec3 p = myTransform->position();
    // The limits themselves count as outside: with rightLimit 50, a car at x = 50 is removed.
    if (p.x <= leftLimit || p.x >= rightLimit || p.y <= downLimit || p.y >= upLimit) {
        TrafficManager* traffic = TrafficManager::instance.get();
        if (!traffic) return;
        // The car leaves the crashed list before the pool takes it back for reuse.
        traffic->RemoveCrashedCivilian(carController);
        if (auto* car = GetComponent<CivilianCarController>()) traffic->civilianPool.Release(car);
    }
}

}  // namespace pileup
