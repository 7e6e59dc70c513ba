#pragma once
// The remote configuration component and the remote-tunable economy and ad timing values.
// Every launch starts from these built-in values; a successful remote apply overwrites them.
#include <functional>
#include <string>
#include <string_view>

#include "platform/core/Singleton.h"
#include "platform/core/StaticReset.h"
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
    static inline const StaticReset staticReset{costCoef,        explosionStatCoef,           extraMoneyCoef,    trafficStatCoef,
                                                isLatestVersion, gameStartAdCooldownDuration, adCooldownDuration};

    static constexpr double kCacheExpirationSeconds = 600.0;

    // The remote configuration service's default application; empty until its dependencies
    // were found, and fetching is refused while it is empty.
    std::string app;
    bool isABTestArranged = false;
    Ref<GameObject> latestVersionPopUp;
    // Game-clock seconds from the first frame to the second fetch.
    float fetchOneMoreTimeDelay = 120.f;

    // Fetch, activate, then run the action (only when the fetch succeeded).
    void FetchRemoteConfig(std::function<void()> onFetchAndActivateSuccessful);
    std::string GetRemoteConfigValue(std::string_view key) const;
    void FetchOneMoreTime();
    void FetchSuccessful();
    // Reads the six keys into the tunable values; false when it stopped at a bad value.
    bool SetABTestValues();
    void SendABTestValuesToAnalytics();

protected:
    void Start() override;

private:
    Routine FetchOneMoreTimeLater();
    void OnDependencyCheck(bool available, const std::string& status);
    void ActivateFetched(std::function<void()> action);
};

}  // namespace pileup
