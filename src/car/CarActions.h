#pragma once
#include "platform/core/Event.h"
#include "platform/core/StaticReset.h"

namespace pileup {

class MeshDeformerController;

// Class-level touch flag: true while the player's finger holds the on-screen stick.
class CarActions {
public:
    static inline bool isTouchingScreen = false;
    // A driving player car has left the ground: from now on the deformation controller it names
    // counts the ground as an impact, so the landing is a crash. Raised at most once per car.
    static inline Event<MeshDeformerController*> OnGroundLayerAdd;
    static inline const StaticReset staticReset{isTouchingScreen};
    static inline const StaticReset onGroundLayerAddReset{OnGroundLayerAdd};
};

}  // namespace pileup
