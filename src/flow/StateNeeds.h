/*
 * Groups the settings by the state that mainly reads them. Some are read elsewhere: the earn
 * feedback takes the player's car from StartStateNeeds, and the first crash takes the deformer
 * from CarStateNeeds.
 */
#pragma once
// Designer-set settings of the run states, held by the GameController.
#include "platform/core/GameObject.h"
#include "platform/tween/Ease.h"

namespace pileup {

class PlayerCarController;
class MeshDeformerController;
class CarExplosionUIHandler;
class LevelsSO;

struct StartStateNeeds {
    Ref<PlayerCarController> carController;
};

struct CarStateNeeds {
    Ref<PlayerCarController> carController;
    Ref<MeshDeformerController> playerMeshDeformerController;
};

struct FirstCrashStateNeeds {
    // May exceed exitTime, since leaving the state restores normal speed.
    float slowMoDuration = 8.f;
    float exitTime = 2.f;
};

struct ExplodeStateNeeds {
    Ref<CarExplosionUIHandler> carExplosionUIHandler;
    float timeoutTime = 5.f;
    float exitTime = 1.f;
    // Working state rather than a setting: ExplodeState clears it once the press is handled.
    bool canProceed = true;
};

struct CoolingStateNeeds {
    Ref<PlayerCarController> playerCarController;
    float maxCoolingTime = 15.f;
    float focusDuration = 0.5f;
    Ease focusEase = Ease::Linear;
    // Wait before the first wreck is focused; focusTimeout applies from then on.
    float focusTimeoutFirst = 2.f;
    float focusTimeout = 0.6f;
};

struct EarnFeebackStateNeeds {
    float finishAnimationFocusFirstCarDuration = 3.f;
    float finishAnimationFocusLastCarDuration = 5.f;
    Ease finishCameraEase = Ease::Unset;
    LevelsSO* levelsSO = nullptr;  // a shared data asset, not a scene object
};

}  // namespace pileup
