#pragma once
// Starts the outside services on the start-up scene's first frame, then hands over to the
// loader scene.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Singleton.h"

namespace pileup {

class SDKInit : public Utility::PersistentSingleton<SDKInit> {
public:
    // The remote configuration service's application handle; ABTestManager keeps its own.
    std::string app;

    // For an outside package that covers the game with its own screens (not wired).
    void OnGameShown(bool isGameShown);
    // Outcomes of the platform's tracking-authorisation prompt (not wired on this platform).
    void OnTrackingNotDetermined() { OnTrackingStatus(0); }
    void OnTrackingRestricted() { OnTrackingStatus(1); }
    void OnTrackingDenied() { OnTrackingStatus(2); }
    void OnTrackingAuthorized() { OnTrackingStatus(3); }

    void Start() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

private:
    Routine WaitAndStart();
    void OnTrackingStatus(int status);
    std::vector<Subscription> subscriptions_;
};

// Deactivates its own scene object on its first frame.
class DisableOnAOS : public Component {
public:
    void Start() override;
};

}  // namespace pileup
