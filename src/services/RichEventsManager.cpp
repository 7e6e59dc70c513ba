/*
 * Listens to the ad network while enabled and handles an impression in two steps. One that carries
 * revenue is logged as an event; one that also carries a lifetime figure then updates the stored
 * counters and total. The subscription token links enabling and disabling, with zero meaning not
 * subscribed.
 */
#include "services/RichEventsManager.h"

#include <vector>

#include "platform/prefs/PlayerPrefs.h"
#include "platform/services/Ads.h"
#include "platform/services/Services.h"
#include "services/AnalyticsEventsManager.h"

namespace pileup {

void RichEventsManager::OnEnable() {
    // A second subscription would log and count every impression twice.
    if (impressionToken_ != 0) return;
    impressionToken_ =
        AdsNetwork::Get().OnImpressionDataReady.Subscribe([this](const AdImpression* data) { ImpressionDataReadyEvent(data); });
}

void RichEventsManager::OnDisable() {
    if (impressionToken_ == 0) return;
    AdsNetwork::Get().OnImpressionDataReady.Unsubscribe(impressionToken_);
    impressionToken_ = 0;
}

void RichEventsManager::Start() { Services::AnalyticsB().FollowImpressionRevenue(); }

void RichEventsManager::ImpressionDataReadyEvent(const AdImpression* impressionData) {
    if (!impressionData || !impressionData->revenue) return;
    const AdImpression& d = *impressionData;
    Services::AnalyticsA().LogEvent("ad_impression", std::vector<AnalyticsParam>{
                                                         {"ad_platform", AdsNetwork::kPlatformName},
                                                         {"ad_source", d.adNetwork},
                                                         {"ad_unit_name", d.instanceName},
                                                         {"ad_format", d.adUnit},
                                                         {"currency", "USD"},
                                                         {"value", *d.revenue},
                                                     });
    // An impression with revenue but no lifetime figure has been logged by now, yet it raises no
    // counter either.
    if (!d.lifetimeRevenue) return;
    // Any other ad format leaves both counters alone but still updates the lifetime revenue below.
    if (d.adUnit == "rewarded_video") {
        const char* key = AnalyticsEventsManager::pp_rewardedCount;
        PlayerPrefs::SetInt(key, PlayerPrefs::GetInt(key, 0) + 1);
    } else if (d.adUnit == "interstitial") {
        const char* key = AnalyticsEventsManager::pp_interstitialCount;
        PlayerPrefs::SetInt(key, PlayerPrefs::GetInt(key, 0) + 1);
    }
    // The network's own lifetime figure replaces ours; it is not a sum.
    PlayerPrefs::SetFloat(AnalyticsEventsManager::pp_ltv, static_cast<float>(*d.lifetimeRevenue));
}

}  // namespace pileup
