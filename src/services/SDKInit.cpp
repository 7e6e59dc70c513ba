/*
 * Brings up the ad network and service B in Start, then lets a coroutine hold the start-up scene
 * for a moment before it loads the scene with index 1. Consent results arrive through event
 * subscriptions or the tracking outcomes, and both end in the consentStatus of RichEventsManager.
 */
#include "services/SDKInit.h"

#include "platform/core/Application.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Time.h"
#include "platform/services/Ads.h"
#include "platform/services/CrashReporter.h"
#include "platform/services/Services.h"
#include "services/AnalyticsEventsManager.h"
#include "services/RichEventsManager.h"

namespace pileup {

void SDKInit::Start() {
    AdsNetwork& ads = AdsNetwork::Get();
    ads.SetConsent(true);  // the player is not asked
    // The manager is looked up when the event fires, so it need not exist yet when Start runs.
    subscriptions_.emplace_back(ads.OnConsentViewAccepted, [](const std::string&) {
        if (auto r = RichEventsManager::instance; r != nullptr) r->consentStatus = 3;
    });
    subscriptions_.emplace_back(ads.OnConsentViewFailedToLoad, [](const std::string&, const AdError&) {});
    subscriptions_.emplace_back(ads.OnConsentViewLoaded, [](const std::string&) {});
    subscriptions_.emplace_back(ads.OnConsentViewFailedToShow, [](const std::string&, const AdError&) {});
    subscriptions_.emplace_back(ads.OnConsentViewShown, [](const std::string&) {});
    Services::AnalyticsB().Initialize();
    // A crash of the last run reaches service B as soon as it is up.
    if (!Application::dataPath.empty()) SendPendingCrashReport(Application::dataPath, Services::AnalyticsB());
    StartCoroutine(WaitAndStart());
}

void SDKInit::OnDestroy() { subscriptions_.clear(); }

Routine SDKInit::WaitAndStart() {
    co_await NextFrame();
    co_await WaitForSeconds(2.f);
    co_await NextFrame();
    co_await NextFrame();
    SceneManager::LoadScene(1);
}

void SDKInit::OnApplicationPause(bool paused) { AdsNetwork::Get().OnApplicationPause(paused); }

// Code on unscaled time, such as the music ramps, is not slowed by scale 0. Showing the game again
// sets 1, whatever the scale was before.
void SDKInit::OnGameShown(bool isGameShown) { Time::SetTimeScale(isGameShown ? 1.f : 0.f); }

void SDKInit::OnTrackingStatus(int status) {
    if (auto r = RichEventsManager::instance; r != nullptr) r->consentStatus = status;
    Services::AnalyticsB().Initialize();
    if (auto a = AnalyticsEventsManager::instance; a != nullptr) {
        // An exception from building or sending the event ends here and does not reach the caller
        // of the tracking outcome.
        try {
            a->SendInfoEvent("raw consent " + std::to_string(status));
        } catch (...) {}
    }
}

void DisableOnAOS::Start() { gameObject()->SetActive(false); }

}  // namespace pileup
