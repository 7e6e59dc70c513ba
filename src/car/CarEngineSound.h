#pragma once
// The engine sound as the player car sees it: a component it switches off together with its
// controls. The sound itself (pitch from speed) derives from this and reads the car's public
// speeds (CurrentSpeed, MinSpeed, MaxSpeed) on its own.
#include "platform/core/Component.h"

namespace pileup {

class CarEngineSound : public Component {
public:
    // The car's control was switched off: the engine falls silent.
    virtual void StopEngineSound() { SetEnabled(false); }
};

}  // namespace pileup
