#pragma once
// Pick-ups along the road: the player's car collects each at most once; each announces itself on
// its channel of CollectablesActions and knows nothing of the receivers.
#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace pileup {

class AudioSource;
class GameObject;
class ParticleSystem;

class Collectables : public Component {
public:
    Ref<AudioSource> audioSource;  // optional; plays when collected
    Ref<GameObject> visual;        // the visible part; hidden when collected
    Ref<ParticleSystem> particle;  // optional; plays when collected

    bool IsCollected() const { return isCollected; }
    void OnTriggerEnter(Collider& other) override;

protected:
    // Marks the pick-up collected, plays its effects and hides its visual; overrides then raise
    // their channel.
    virtual void CollectAction();
    bool isCollected = false;
};

class MoneyBoost : public Collectables {
public:
    float moneyMultiplier = 1.f;

protected:
    void CollectAction() override;
};

class ExplodeBoost : public Collectables {
public:
    float explodeMultiplier = 1.2f;

protected:
    void CollectAction() override;
};

class SpeedBoost : public Collectables {
public:
    float maxSpeedBoost = 10.f;
    float accelerationBoost = 10.f;
    float boostDuration = 10.f;

protected:
    void CollectAction() override;
};

}  // namespace pileup
