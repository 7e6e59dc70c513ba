/*
 * Turns the first entry of a collider on the player car's layer into a collected pick-up. The
 * trigger calls the virtual CollectAction; each boost runs the base version first, then raises its
 * own values for whoever listens.
 */
#include "traffic/Collectables.h"

#include "car/CollectablesActions.h"
#include "car/PhysicsLayers.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/GameObject.h"
#include "platform/gfx/ParticleSystem.h"
#include "platform/physics/Collider.h"

namespace pileup {

void Collectables::OnTriggerEnter(Collider& other) {
    if (isCollected || other.gameObject()->layer() != layers::kPlayerCar) return;
    CollectAction();
}

void Collectables::CollectAction() {
    // Set before the effects and never cleared here, so a second collider of the same car finds
    // the pick-up already taken.
    isCollected = true;
    if (AudioSource* a = audioSource.get()) a->Play();
    if (ParticleSystem* p = particle.get()) p->Play();
    if (GameObject* v = visual.get()) v->SetActive(false);
}

void MoneyBoost::CollectAction() {
    Collectables::CollectAction();
    CollectablesActions::OnMoneyBoostCollect.Raise(moneyMultiplier);
}

void ExplodeBoost::CollectAction() {
    Collectables::CollectAction();
    CollectablesActions::OnExplodeBoostCollect.Raise(explodeMultiplier);
}

void SpeedBoost::CollectAction() {
    Collectables::CollectAction();
    CollectablesActions::OnSpeedBoostCollect.Raise(maxSpeedBoost, accelerationBoost, boostDuration);
}

}  // namespace pileup
