#pragma once
#include "platform/core/StaticReset.h"

namespace pileup {

// Class-level touch flag: true while the player's finger holds the on-screen stick.
class CarActions {
public:
    static inline bool isTouchingScreen = false;
    static inline const StaticReset staticReset{isTouchingScreen};
};

}  // namespace pileup
