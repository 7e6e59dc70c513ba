#pragma once
// The pick-ups' static channels. Raising one with no listener is safe; the receivers subscribe
// while they are enabled and have applied the boost when the raise returns. They live with the
// car, the lowest folder that listens: the pick-ups (traffic) raise them, car and damage listen.
#include "platform/core/Event.h"
#include "platform/core/StaticReset.h"

namespace pileup {

class CollectablesActions {
public:
    static inline Event<float> OnMoneyBoostCollect;                // money multiplier
    static inline Event<float> OnExplodeBoostCollect;              // explosion multiplier
    static inline Event<float, float, float> OnSpeedBoostCollect;  // maxSpeedBoost, accelerationBoost, boostDuration
    static inline const StaticReset staticReset{OnMoneyBoostCollect, OnExplodeBoostCollect, OnSpeedBoostCollect};
};

}  // namespace pileup
