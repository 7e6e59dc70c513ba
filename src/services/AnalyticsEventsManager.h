#pragma once
#include <string>

#include "flow/Singleton.h"

namespace pileup {

// Reports milestones to the two analytics services.
class AnalyticsEventsManager : public Utility::PersistentSingleton<AnalyticsEventsManager> {
public:
    void SendLevelCompletedEvent(int level);
    void SendUpgradableCompletedEvent(const std::string& header);
};

}  // namespace pileup
