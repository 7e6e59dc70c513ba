#pragma once
// One ad impression as the ad network reports it (shared by the ad backend and analytics B).
#include <optional>
#include <string>

namespace pileup {

struct AdImpression {
    std::string adUnit;  // "banner", "interstitial", "rewarded_video"
    std::string adNetwork;
    std::string instanceName;
    std::string placement;
    std::optional<double> revenue;          // this impression, USD
    std::optional<double> lifetimeRevenue;  // everything this install has earned, USD
};

}  // namespace pileup
