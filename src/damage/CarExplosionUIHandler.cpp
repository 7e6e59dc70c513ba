/*
 * Shows or hides the explode button together with its circle, sizes the circle from the player
 * car's current blast radius, and passes a button press on to that car.
 */
#include "damage/CarExplosionUIHandler.h"

#include "damage/CarExplosionController.h"
#include "platform/core/GameObject.h"

namespace pileup {

void CarExplosionUIHandler::ActivateButtonObject(bool activate) {
    if (GameObject* button = buttonObject.get()) button->SetActive(activate);
    // Measured again at each toggle, because the radius follows the last explosion boost.
    ArrangeExplosionCircle();
    if (GameObject* circle = explosionCircle.get()) circle->SetActive(activate);
}

void CarExplosionUIHandler::ArrangeExplosionCircle() {
    GameObject* circle = explosionCircle.get();
    CarExplosionController* player = playerCarExplosionController.get();
    // With either one gone, the circle keeps its previous scale.
    if (!circle || !player) return;
    // The circle's diameter is the blast's reach.
    circle->transform().SetLocalScale(Vec3(2.f * player->ExplosionRadius()));
}

void CarExplosionUIHandler::OnExplodeButtonPress() {
    hasExploded = true;
    ActivateButtonObject(false);
    if (CarExplosionController* player = playerCarExplosionController.get()) player->Explode();
}

}  // namespace pileup
