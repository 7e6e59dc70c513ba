/*
 * Blows a car apart and passes the blast on to civilian cars nearby. Explode marks the car,
 * triggers its neighbours, then starts a routine that switches off the driving parts, gives the
 * pieces colliders and bodies, waits for physics, and applies the force with its effects. The
 * chain runs through TrafficManager's civilian list and calls Explode on each car reached, with
 * hasExploded stopping it from coming back. PartialPartSplit is a separate path that knocks single
 * parts loose without exploding the car.
 */
#include "damage/CarExplosionController.h"

#include <cmath>
#include <string>

#include "car/CarWheelController.h"
#include "car/CollectablesActions.h"
#include "car/PhysicsLayers.h"
#include "car/PlayerCarController.h"
#include "damage/CarExplosionUIHandler.h"
#include "damage/CrashEffectsActions.h"
#include "damage/DamageCalculator.h"
#include "damage/MeshDeformer.h"
#include "damage/MeshDeformerController.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/FloatText.h"
#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Singleton.h"
#include "platform/gfx/ParticleSystem.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "progression/PlayerStats.h"
#include "traffic/CivilianCarController.h"
#include "traffic/TrafficManager.h"

namespace pileup {

namespace {

constexpr float kChainDelay = 1.f;  // real seconds between rings of the chain
constexpr float kBlastUpwardModifier = 5.f;

// A car's explosion component sits on the first child of its root's first child.
CarExplosionController* ExplosionOf(Transform& root) {
    if (root.childCount() == 0) return nullptr;
    Transform* holder = root.GetChild(0);
    if (holder->childCount() == 0) return nullptr;
    return holder->GetChild(0)->gameObject()->GetComponent<CarExplosionController>();
}

void SetLayerRecursive(Transform& t, int layer) {
    t.gameObject()->SetLayer(layer);
    for (Transform* child : t.children()) SetLayerRecursive(*child, layer);
}

// A part that already came loose keeps its one body. A loose part is wreckage: it may sleep soon
// after it rests, as the wreck it came off does.
void AddBodyOnce(GameObject& go) {
    // The check matters because PartialPartSplit may have given this part a body before the full
    // explosion reaches it.
    if (!go.GetComponent<Rigidbody>()) go.AddComponent<Rigidbody>()->SetSleepDelay(CarController::kWreckSleepDelay);
}

}  // namespace

const PlayerStatsDatabase& CarExplosionController::Stats() const {
    return playerStatsDatabase ? *playerStatsDatabase : PlayerStatsDatabase::Asset();
}

// The boost coefficient scales the squared radius: a stat of 10 with a coefficient of 1.44 gives
// 12, not 14.4. ExplodeNearCivilians uses the same stat and formula in squared form, so the two
// must change together.
float CarExplosionController::ExplosionRadius() const {
    const float s = Stats().playerStats[1].StatValue();
    return std::sqrt(s * s * currentExplosionBoostCoefficient);
}

void CarExplosionController::OnEnable() {
    // Counts the car's lives in the pool, letting a delayed blast tell whether it still faces the
    // same one.
    ++timesEnabled_;
    explodeBoost_ =
        Subscription(CollectablesActions::OnExplodeBoostCollect, [this](float boost) { OnCollectExplosionBoost(boost); });
}

void CarExplosionController::OnDisable() {
    explodeBoost_.Reset();
    // A pending delayed explosion of a neighbour and a blast in progress are abandoned.
    StopAllCoroutines();
}

void CarExplosionController::Start() {
    if (isPlayer)
        if (auto* ui = FindObjectOfType<CarExplosionUIHandler>()) ui->playerCarExplosionController = this;
    damageCalculator = GetComponentInParent<DamageCalculator>();
    Transform* parent = transform().parent();
    // The grandparent is the car's root, the reverse of the walk in ExplosionOf; moving this
    // component within the hierarchy breaks both.
    mainParent = parent ? parent->parent() : nullptr;
    if (mainParent && mainParent->childCount() > 0) {
        // The effects are expected on the root's last child, so a child added after it would leave
        // the explosion without particles and sound.
        GameObject* last = mainParent->GetChild(mainParent->childCount() - 1)->gameObject();
        explosionParticleEffect = last->GetComponent<ParticleSystem>();
        explosionAudioSource = last->GetComponent<AudioSource>();
    }
}

void CarExplosionController::Update() {
    // Development key: set off the civilians around the player's car.
    if (isPlayer && Input::GetKeyDown(Key::Space)) ExplodeNearCivilians();
}

void CarExplosionController::Explode() {
    if (hasExploded) return;
    // Set before the chain starts, so a neighbour whose own blast reaches back to this car finds
    // it already done.
    hasExploded = true;
    if (DamageCalculator* dc = damageCalculator.get()) dc->isExploded = true;
    ExplodeNearCivilians();
    StartCoroutine(ExplodeRoutine());
}

void CarExplosionController::ExplodeNearCivilians() {
    const float s = Stats().playerStats[1].StatValue();
    const std::string line = "Explosion radius:" + FloatToText(s);
    // Distances are compared squared, which needs no root. A car exactly at the reach is left out.
    const float reach2 = s * s * currentExplosionBoostCoefficient;
    const Vec3 here = transform().position();
    auto& list = TrafficManager::civilianList;
    // By index: a neighbour's own chain, run inside this loop, must not invalidate it.
    for (size_t k = 0; k < list.size(); ++k) {
        Transform* t = list[k].get();
        if (!t || t == &transform()) continue;
        Log::Info(line);
        const Vec3 d = t->position() - here;
        if (!(d.x * d.x + d.y * d.y + d.z * d.z < reach2)) continue;
        CarExplosionController* other = ExplosionOf(*t);
        if (!other) continue;
        // The player's blast sets off its neighbours at once, while a civilian's waits. Cars in
        // the player's reach go at 0 s, those they reach at about 1 s, and the next ring at about
        // 2 s.
        if (isPlayer) {
            other->Explode();
        } else {
            Ref<CarExplosionController> target(other);
            // If the count is 3 now and the car is pooled and sent out again within the delay, it
            // reads 4 and the blast is dropped. The enabled test in the callback covers a car
            // still lying in the pool, whose count has not changed.
            const int inPlay = other->timesEnabled_;
            Utility::Delay::InvokeDelay(
                this,
                [target, inPlay] {
                    // A car back in the pool by now, or already out again elsewhere on the
                    // road, is no longer the car the chain reached: its blast is dropped, so a
                    // pooled car never goes off (nor sets off others) where it lies or respawns.
                    CarExplosionController* c = target.get();
                    if (c && c->isActiveAndEnabled() && c->timesEnabled_ == inPlay) c->Explode();
                },
                kChainDelay);
        }
    }
}

Routine CarExplosionController::ExplodeRoutine() {
    // Must run before AddNecessaryComponent: it sets the layer by walking the root's children, and
    // parts detached by then would keep their old layer.
    RemoveComponents();
    AddNecessaryComponent();
    // Lets physics take a step with the new colliders and bodies before AddExplosionForce looks
    // for them.
    co_await WaitForFixedUpdate();
    co_await NextFrame();
    if (ParticleSystem* fx = explosionParticleEffect.get()) fx->Play();
    if (AudioSource* sound = explosionAudioSource.get()) sound->Play();
    AddExplosionForce();
    // Listeners receive the chain's reach from ExplosionRadius, whereas the physical push uses the
    // separate `radius` field.
    CrashEffectsActions::OnBlast.Raise((explosionPoint ? explosionPoint : &transform())->position(), ExplosionRadius(), isPlayer,
                                       mainParent ? mainParent->gameObject() : gameObject());
}

void CarExplosionController::RemoveComponents() {
    if (mainParent) {
        GameObject* root = mainParent->gameObject();
        if (isPlayer) {
            if (auto* player = root->GetComponent<PlayerCarController>()) player->SetEnabled(false);
            if (auto* deformer = root->GetComponent<MeshDeformerController>()) deformer->SetEnabled(false);
        } else {
            if (auto* civilian = root->GetComponent<CivilianCarController>()) civilian->isExploded = true;
            if (auto* deformer = root->GetComponent<CivilianMeshDeformerController>()) deformer->FirstCrashAction();
        }
    }
    if (auto* wheels = GetComponent<CarWheelController>()) wheels->SetEnabled(false);
    if (auto* deformer = GetComponent<MeshDeformer>()) deformer->SetEnabled(false);
    for (auto& c : collidersToDisable)
        if (Collider* col = c.get()) col->SetEnabled(false);
    for (auto& b : bodiesToDisable)
        if (Rigidbody* body = b.get()) Destroy(body);
    // A wrecked civilian moves to the crashed layer, so code that checks layers no longer takes it
    // for a driving car; the player's wreck stays on the player's layer.
    SetLayerAllChildren(mainParent, isPlayer ? layers::kPlayerCar : layers::kCrashed);
}

void CarExplosionController::SetLayerAllChildren(Transform* root, int layer) {
    // Set separately because root may be null, in which case this object is the only one changed.
    gameObject()->SetLayer(layer);
    if (root) SetLayerRecursive(*root, layer);
}

void CarExplosionController::AddNecessaryComponent() {
    // Colliders and bodies are in place before the last loop detaches the parts, so each piece is
    // already a physical object when it leaves the car.
    if (GameObject* chassis = mainChasis.get()) chassis->AddComponent<BoxCollider>();
    for (auto& o : addColliderObjects)
        if (GameObject* go = o.get()) go->AddComponent<BoxCollider>();
    for (auto& o : addBodyObjects)
        if (GameObject* go = o.get()) AddBodyOnce(*go);
    for (auto& o : addBodyObjects)
        if (GameObject* go = o.get()) go->transform().SetParent(nullptr, true);
}

void CarExplosionController::AddExplosionForce() {
    const float rx = Random::Range(-1.f, 1.f);
    const float rz = Random::Range(-1.f, 1.f);
    // The fallback is stored, so the OnBlast event raised afterwards uses the same point.
    if (!explosionPoint) explosionPoint = &transform();
    // The centre lies 1 below the point and up to 1 aside in x and z, so pieces are thrown upwards
    // and differently each time. A point at (0, 1, 50) with offsets 0.5 and -0.5 gives (0.5, 0,
    // 49.5).
    const Vec3 centre = explosionPoint->position() + Vec3(rx, -1.f, rz);
    for (Collider* col : Physics::OverlapSphere(centre, radius)) {
        if (!Alive(col)) continue;
        // Only a body on the collider's own object is pushed; one on a parent is not looked up.
        if (auto* body = col->gameObject()->GetComponent<Rigidbody>())
            body->AddExplosionForce(power, centre, radius, kBlastUpwardModifier);
    }
}

// Loosens the parts whose origin is strictly within the radius of the contact. With a radius of 2,
// a part 1.5 away comes off (2.25 < 4), and one exactly 2 away stays. hasExploded is untouched, so
// the car can still explode fully later.
void CarExplosionController::PartialPartSplit(const Vec3& contactPoint, float partialExplosionRadius) {
    const float r2 = partialExplosionRadius * partialExplosionRadius;
    for (auto& o : addColliderObjects) {
        GameObject* go = o.get();
        if (!go) continue;
        const Vec3 d = contactPoint - go->transform().position();
        if (!(d.x * d.x + d.y * d.y + d.z * d.z < r2)) continue;
        go->AddComponent<BoxCollider>();
        AddBodyOnce(*go);
        go->transform().SetParent(nullptr, true);
    }
}

}  // namespace pileup
