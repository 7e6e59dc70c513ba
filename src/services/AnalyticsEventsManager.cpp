#include "services/AnalyticsEventsManager.h"

#include "platform/core/Log.h"

namespace pileup {

void AnalyticsEventsManager::SendLevelCompletedEvent(int level) {
    Log::Info("Level completed: " + std::to_string(level));
}

void AnalyticsEventsManager::SendUpgradableCompletedEvent(const std::string& header) {
    Log::Info("Upgrade completed: " + header);
}

}  // namespace pileup
