#pragma once
// Blows a car up: strips its driving and denting, turns listed body parts into loose pieces,
// pushes the bodies around the blast and sets off the civilians within the explosion radius.
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/MathTypes.h"
#include "platform/core/Routine.h"

namespace pileup {

class AudioSource;
class Collider;
class DamageCalculator;
class GameObject;
class ParticleSystem;
class PlayerStatsDatabase;
class Rigidbody;
class Transform;

class CarExplosionController : public Component {
public:
    bool isPlayer = true;
    PlayerStatsDatabase* playerStatsDatabase = nullptr;  // the shared asset when left empty
    float currentExplosionBoostCoefficient = 1.f;
    bool hasExploded = false;
    Ref<AudioSource> explosionAudioSource;  // found on the first frame
    std::vector<Ref<Collider>> collidersToDisable;
    std::vector<Ref<Rigidbody>> bodiesToDisable;
    Ref<GameObject> mainChasis;
    std::vector<Ref<GameObject>> addColliderObjects;
    std::vector<Ref<GameObject>> addBodyObjects;
    Ref<ParticleSystem> explosionParticleEffect;  // found on the first frame
    Transform* mainParent = nullptr;              // the car's root, found on the first frame
    Ref<DamageCalculator> damageCalculator;       // found on the first frame
    float radius = 5.f;
    float power = 10.f;
    Transform* explosionPoint = nullptr;  // this component's transform when empty

    // Reach of the blast: the Explode stat's value times the root of the last explosion boost.
    float ExplosionRadius() const;

    void Explode();
    void ExplodeNearCivilians();
    Routine ExplodeRoutine();
    void RemoveComponents();
    void AddNecessaryComponent();
    void AddExplosionForce();
    void SetLayerAllChildren(Transform* root, int layer);
    void PartialPartSplit(const Vec3& contactPoint, float partialExplosionRadius);
    void OnCollectExplosionBoost(float boost) { currentExplosionBoostCoefficient = boost; }

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

private:
    const PlayerStatsDatabase& Stats() const;
    Subscription explodeBoost_;
    // Counts the times this car came into play (each take from the traffic pool enables it), so
    // a chain's delayed blast can tell the car it reached from the same car back on the road.
    int timesEnabled_ = 0;
};

}  // namespace pileup
