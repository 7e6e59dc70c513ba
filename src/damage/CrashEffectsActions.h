#pragma once
// What a crash looks and feels like is not damage's business: these channels tell the scene's
// effects (sparks, shake, flash, fireball) where and how hard things happened.
#include "platform/core/Event.h"
#include "platform/core/MathTypes.h"
#include "platform/core/StaticReset.h"

namespace pileup {

class GameObject;

class CrashEffectsActions {
public:
    // A collision a car's deformation controller accepted: world point, relative speed, and
    // whether it was the player's car.
    static inline Event<Vec3, float, bool> OnImpact;
    // The player's car's first crash, at this world point.
    static inline Event<Vec3> OnPlayerFirstCrash;
    // A car's blast goes off: its centre, the car's blast reach, the player's car or not, the
    // car's root object.
    static inline Event<Vec3, float, bool, GameObject*> OnBlast;
    static inline const StaticReset staticReset{OnImpact, OnPlayerFirstCrash, OnBlast};
};

}  // namespace pileup
