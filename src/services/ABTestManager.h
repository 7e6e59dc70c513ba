#pragma once
// The remote configuration component and the remote-tunable economy and ad timing values.
// Every launch starts from these built-in values; a successful remote apply overwrites them.
#include "flow/Singleton.h"
#include "platform/services/AntiCheat.h"

namespace pileup {

class ABTestManager : public Utility::PersistentSingleton<ABTestManager> {
public:
    static inline ObscuredFloat costCoef{1.17f};
    static inline ObscuredFloat explosionStatCoef{1.0f};
    static inline ObscuredFloat extraMoneyCoef{1.0f};
    static inline ObscuredFloat trafficStatCoef{1.0f};
    static inline ObscuredBool isLatestVersion{true};
    static inline float gameStartAdCooldownDuration = 3.f;
    static inline float adCooldownDuration = 40.f;

    // Tests: back to the built-in values.
    static void ResetToInitial() {
        costCoef = 1.17f;
        explosionStatCoef = 1.0f;
        extraMoneyCoef = 1.0f;
        trafficStatCoef = 1.0f;
        isLatestVersion = true;
        gameStartAdCooldownDuration = 3.f;
        adCooldownDuration = 40.f;
    }
};

}  // namespace pileup
