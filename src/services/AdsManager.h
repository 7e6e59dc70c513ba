#pragma once
// The game's one door to the ad network: keeps a banner, an interstitial and a rewarded video
// loaded, shows rewarded videos on request and interstitials once the cooldown has run out.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Singleton.h"

namespace pileup {

class AdsManager : public Utility::PersistentSingleton<AdsManager> {
public:
    bool isRewardedAvailable = false;
    bool isIntAvailable = false;
    std::string lastRewardedPlacement;
    // Game-clock seconds until an interstitial may show (it may at 0 or less).
    float adCooldownCounter = 40.f;
    std::function<void()> rewardedLastSuccessAction;
    bool rewardedSuccessState = false;
    bool isFirstRewardedWatched = false;

    static constexpr const char* pp_gameFirstOpen = "GameFirstOpen";

    void ShowRewarded(std::function<void()> rewardedAction);
    void ShowInterstitial();
    void ShowBanner();
    void HideBanner();
    void CheckIfGameFirstOpen();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

private:
    Routine KeepAdsLoaded();
    void SubscribeEvents();
    void OnRewarded(const std::string& placementName);
    void OnInterstitialClosed();
    std::vector<Subscription> subscriptions_;
};

}  // namespace pileup
