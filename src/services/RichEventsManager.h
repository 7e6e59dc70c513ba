#pragma once
// Follows the ad network's impression data: forwards each impression with its revenue to
// analytics A and keeps the ad counters and the lifetime ad revenue in the preference store.
#include <cstdint>

#include "platform/core/Singleton.h"

namespace pileup {

struct AdImpression;

class RichEventsManager : public Utility::PersistentSingleton<RichEventsManager> {
public:
    // -1 until known; 3 once the player accepted the consent view.
    int consentStatus = -1;

    void ImpressionDataReadyEvent(const AdImpression* impressionData);

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

private:
    std::uint64_t impressionToken_ = 0;
};

}  // namespace pileup
