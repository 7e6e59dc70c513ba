/*
 * Drives the ad network and decides when an interstitial may show. Start reads the availability
 * flags, subscribes to the network's events, brings up the banner and starts a loop that polls
 * every five seconds and requests what is missing. A single countdown holds interstitials back:
 * Update runs it down, and a granted reward or a closed interstitial sets it to the tuned cooldown
 * again. Rewarded videos ignore that countdown.
 */
#include "services/AdsManager.h"

#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/services/Ads.h"
#include "platform/services/Settings.h"
#include "services/ABTestManager.h"

namespace pileup {

namespace {

AdsNetwork& Net() { return AdsNetwork::Get(); }

void RequestBanner() { Net().LoadBanner(BannerSize::AdaptiveSmart, BannerPosition::Bottom); }

}  // namespace

void AdsManager::Awake() {
    PersistentSingleton::Awake();
    // A duplicate initialises the network too, before it goes.
    Net().Init(Settings::GetString(AdsNetwork::kAppKeySetting, AdsNetwork::kDefaultAppKey));
}

void AdsManager::Start() {
    // Gives the flags a real value at once; the loop's first poll comes only five seconds later.
    isRewardedAvailable = Net().IsRewardedVideoAvailable();
    isIntAvailable = Net().IsInterstitialReady();
    StartCoroutine(KeepAdsLoaded());
    Net().SetPauseGame(true);
    // Subscribed before the first banner request, so a failure of that request already reaches the
    // handler that asks again.
    SubscribeEvents();
    RequestBanner();
    Net().DisplayBanner();
}

// Several handlers hold a raw this pointer, so the subscriptions are dropped when the object goes.
void AdsManager::OnDestroy() { subscriptions_.clear(); }

void AdsManager::Update() {
    // Stops a little below -1, so a long idle time never builds up a debt.
    if (adCooldownCounter >= -1.f) adCooldownCounter -= Time::deltaTime();
}

void AdsManager::OnApplicationPause(bool paused) { Net().OnApplicationPause(paused); }

Routine AdsManager::KeepAdsLoaded() {
    int ticks = 0;
    while (true) {
        co_await WaitForSeconds(5.f);
        // Every sixth pass, that is every 6 x 5 = 30 seconds, the banner is requested and
        // displayed anew.
        if (++ticks == 6) {
            ticks = 0;
            RequestBanner();
            Net().DisplayBanner();
        }
        // The poll overwrites what the event handlers set, so a flag that has drifted from the
        // network's state is put right at the next pass. Loads are requested only for what is not
        // ready.
        isRewardedAvailable = Net().IsRewardedVideoAvailable();
        isIntAvailable = Net().IsInterstitialReady();
        if (!isIntAvailable) Net().LoadInterstitial();
        if (!isRewardedAvailable) Net().LoadRewardedVideo();
    }
}

void AdsManager::SubscribeEvents() {
    AdsNetwork& n = Net();
    auto& u = subscriptions_;
    u.emplace_back(n.OnRewardedOpened, [](const AdInfo&) { Log::Info("Rewarded ad OpenedEvent"); });
    u.emplace_back(n.OnRewardedClosed, [](const AdInfo&) { Log::Info("Rewarded ad kapandi"); });
    // Events keep the flag current between two polls.
    u.emplace_back(n.OnRewardedAvailable, [this](const AdInfo&) {
        isRewardedAvailable = true;
        Log::Info("Rewarded ad Available");
    });
    u.emplace_back(n.OnRewardedUnavailable, [this] {
        isRewardedAvailable = false;
        Log::Info("Rewarded ad UnAvailable");
    });
    u.emplace_back(n.OnRewardedShowFailed, [this](const AdError&, const AdInfo&) {
        rewardedSuccessState = false;
        Log::Info("Rewarded ad failed event calisti");
    });
    u.emplace_back(n.OnRewardedRewarded, [this](const AdPlacement& placement, const AdInfo&) { OnRewarded(placement.name); });

    u.emplace_back(n.OnInterstitialReady, [](const AdInfo&) {});
    u.emplace_back(n.OnInterstitialLoadFailed, [](const AdError&) {});
    u.emplace_back(n.OnInterstitialOpened, [](const AdInfo&) {});
    u.emplace_back(n.OnInterstitialClicked, [](const AdInfo&) {});
    u.emplace_back(n.OnInterstitialShowFailed, [](const AdError&, const AdInfo&) {});
    u.emplace_back(n.OnInterstitialClosed, [this](const AdInfo&) { OnInterstitialClosed(); });

    u.emplace_back(n.OnBannerLoaded, [](const AdInfo&) {});
    u.emplace_back(n.OnBannerLoadFailed, [](const AdError&) { RequestBanner(); });
    u.emplace_back(n.OnBannerClicked, [](const AdInfo&) {});
    u.emplace_back(n.OnBannerScreenPresented, [](const AdInfo&) {});
    u.emplace_back(n.OnBannerScreenDismissed, [](const AdInfo&) { RequestBanner(); });
    u.emplace_back(n.OnBannerLeftApplication, [](const AdInfo&) { RequestBanner(); });
}

// A reward also pushes back the next interstitial: with a cooldown of 40, ShowInterstitial refuses
// for the next 40 seconds of game time.
void AdsManager::OnRewarded(const std::string& placementName) {
    Log::Info("Rewarded ad ödül verildi. Placement name: " + placementName);
    adCooldownCounter = ABTestManager::adCooldownDuration;
    // Kept after use: the next ShowRewarded replaces it.
    if (rewardedLastSuccessAction) rewardedLastSuccessAction();
    // Set after the action has run, so code inside the action still sees the previous state.
    rewardedSuccessState = true;
}

void AdsManager::OnInterstitialClosed() {
    isFirstRewardedWatched = true;
    adCooldownCounter = ABTestManager::adCooldownDuration;
    Log::Info("Interstitial Ad Kapandi");
}

void AdsManager::ShowRewarded(std::function<void()> rewardedAction) {
    Log::Info("AdsManager: ShowRewardedVideoButtonClicked");
    // Asks the network directly, since isRewardedAvailable may be a few seconds old. When nothing
    // is available the new action is discarded and the one stored earlier stays.
    if (!Net().IsRewardedVideoAvailable()) {
        Log::Info("AdsManager: the ad network has no rewarded video available");
        return;
    }
    // Stored before the show call, so that a reward event finds it however early it comes.
    rewardedLastSuccessAction = std::move(rewardedAction);
    Net().ShowRewardedVideo();
}

void AdsManager::ShowInterstitial() {
    // Exactly 0 lets the ad through. The countdown is not restarted here but when the ad closes,
    // so a show that fails does not cost a full cooldown.
    if (adCooldownCounter > 0.f) {
        Log::Info("Interstitial cooldownda");
        return;
    }
    Log::Info("Show Interstitial");
    Net().ShowInterstitial();
}

void AdsManager::ShowBanner() { RequestBanner(); }

void AdsManager::HideBanner() { Net().HideBanner(); }

void AdsManager::CheckIfGameFirstOpen() {
    // The flag lives in the preferences, so the special starting cooldown is applied on one launch
    // only; later launches keep the counter's normal start value.
    if (PlayerPrefs::GetInt(pp_gameFirstOpen, 0) != 0) return;
    PlayerPrefs::SetInt(pp_gameFirstOpen, 1);
    adCooldownCounter = ABTestManager::gameStartAdCooldownDuration;
}

}  // namespace pileup
