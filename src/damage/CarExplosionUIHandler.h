#pragma once
#include "platform/core/Component.h"

namespace pileup {

class CarExplosionController;
class GameObject;

// The explode button of the explode state and the circle that shows the blast's reach.
class CarExplosionUIHandler : public Component {
public:
    Ref<CarExplosionController> playerCarExplosionController;  // set by the player car on its first frame
    Ref<GameObject> buttonObject;
    Ref<GameObject> explosionCircle;  // 1 world unit across at scale 1
    bool hasExploded = false;

    void ActivateButtonObject(bool activate = true);
    void OnExplodeButtonPress();
    void ArrangeExplosionCircle();
};

}  // namespace pileup
