#pragma once
// Reports the game to the two analytics services: plain, detailed, design and error events,
// play time, and the once-only level and upgrade milestones.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/Singleton.h"
#include "platform/core/StaticReset.h"

namespace pileup {

class AnalyticsEventsManager : public Utility::PersistentSingleton<AnalyticsEventsManager> {
public:
    // Unscaled seconds played since play time was last saved.
    static inline float sessionPlaytime = 0.f;
    static inline const StaticReset staticReset{sessionPlaytime};

    static constexpr const char* pp_cumulativePlaytime = "CumulativePlaytime";
    static constexpr const char* pp_ltv = "LTV_richevent";
    static constexpr const char* pp_interstitialCount = "interstitial_video_richevent";
    static constexpr const char* pp_rewardedCount = "rewarded_video_richevent";
    // How service A is named in the error texts.
    static constexpr const char* kAnalyticsAName = "Analytics A";

    void SendImportantEvent(const std::string& message, const std::string& paramName = "not available",
                            const std::string& paramValue = "not available");
    void SendLogEvent(const std::string& eventName, const std::string& paramName, const std::string& paramValue);
    void SendDetailedLogEvent(const std::string& eventName, const std::string& paramName, const std::string& paramValue);
    void SendErrorEvent(const std::string& message);
    void SendInfoEvent(const std::string& message);
    void SendDesignEvent(const std::string& eventName);
    void SendIAPEvent(const std::string& purchaseType);
    void SendConsentEvent(int current, int previous = -2);
    void SendLevelCompletedEvent(int level);
    void SendUpgradableCompletedEvent(const std::string& type);
    // The device's advertising identifier; the empty text when there is none.
    static std::string GetAdvertiserId();

    // Stored play time plus this session's, in whole seconds (not saved by reading it).
    static std::int64_t PlayTime();
    // Adds the session's play time to the stored one.
    static void SavePlaytime();

    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

private:
    static double GetLTV();
    // Runs one service A call; a failure goes to service B as a warning.
    void LogToA(const std::string& eventName, const std::string& paramName, const std::string& paramValue,
                const std::function<void()>& send);
    void SendMilestoneDesignEvents(const std::string& prefix, std::int64_t playtime);
};

}  // namespace pileup
