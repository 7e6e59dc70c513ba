/*
 * Sends the game's events to two analytics services and keeps the play time that goes with them.
 * Events for service A pass through LogToA, which turns an exception into a warning on service B;
 * calls to B are made directly. Play time gathers in memory each frame and is added to the stored
 * total on pause and on quit. Milestones set a flag in the preferences before they send, so their
 * full set of events goes out once per level or upgrade type.
 */
#include "services/AnalyticsEventsManager.h"

#include <cmath>
#include <exception>
#include <vector>

#include "platform/core/FloatText.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/services/AdvertisingId.h"
#include "platform/services/RemoteConfig.h"
#include "platform/services/Services.h"

namespace pileup {

namespace {

// These texts are preference keys already stored on players' devices. Changing their form would
// make finished milestones look new and send them again.
std::string LevelFlagKey(int level) { return "level " + std::to_string(level) + " event"; }
std::string StatFlagKey(const std::string& type) { return type + " event"; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Play time

void AnalyticsEventsManager::Update() { sessionPlaytime += Time::unscaledDeltaTime(); }

void AnalyticsEventsManager::OnApplicationPause(bool paused) {
    // Saved on pause as well as on quit, because a mobile system may end an app in the background
    // without a quit call.
    if (paused) SavePlaytime();
}

void AnalyticsEventsManager::OnApplicationQuit() { SavePlaytime(); }

// Moves the session's seconds into the stored total. Zeroing the session is what stops double
// counting: with 100 stored and 20 in the session the total becomes 120, and a second call right
// after adds 0.
void AnalyticsEventsManager::SavePlaytime() {
    PlayerPrefs::SetFloat(pp_cumulativePlaytime, PlayerPrefs::GetFloat(pp_cumulativePlaytime, 0.f) + sessionPlaytime);
    sessionPlaytime = 0.f;
}

// Stored plus unsaved time, so it is right between saves too, in whole seconds rounded down: 100
// and 25.9 give 125. A total that is NaN or infinite gives 0, since converting it to an integer
// would be undefined.
std::int64_t AnalyticsEventsManager::PlayTime() {
    const double t = static_cast<double>(PlayerPrefs::GetFloat(pp_cumulativePlaytime, 0.f)) + sessionPlaytime;
    return std::isfinite(t) ? static_cast<std::int64_t>(std::trunc(t)) : 0;
}

// Widening the float directly would drag its rounding error along: 0.1f would become
// 0.10000000149. Text that does not parse gives 0.
double AnalyticsEventsManager::GetLTV() {
    // The double that the stored float prints as, so 0.0123f reports as 0.0123.
    return ParseConfigNumber(FloatToText(PlayerPrefs::GetFloat(pp_ltv, 0.f))).value_or(0.0);
}

std::string AnalyticsEventsManager::GetAdvertiserId() {
    try {
        return AdvertisingIdClient::GetAdvertisingId();
    } catch (...) {
        // Any failure looks like an empty id to the caller.
        return {};
    }
}

// ---------------------------------------------------------------------------------------------
// Sends

void AnalyticsEventsManager::SendImportantEvent(const std::string& message, const std::string& paramName,
                                                const std::string& paramValue) {
    // One message goes out four ways: to B as a warning, as an info and as a design event, and to
    // A as a log event. A throw from A is caught in LogToA, so the design event still follows.
    Services::AnalyticsB().ErrorEvent(AnalyticsSeverity::Warning, message);
    Services::AnalyticsB().ErrorEvent(AnalyticsSeverity::Info, message);
    SendLogEvent(message, paramName, paramValue);
    Services::AnalyticsB().DesignEvent(message);
}

void AnalyticsEventsManager::SendLogEvent(const std::string& eventName, const std::string& paramName,
                                          const std::string& paramValue) {
    // The lambda captures by reference, which holds because LogToA calls it before returning and
    // never stores it.
    LogToA(eventName, paramName, paramValue, [&] { Services::AnalyticsA().LogEvent(eventName, paramName, paramValue); });
}

void AnalyticsEventsManager::SendDetailedLogEvent(const std::string& eventName, const std::string& paramName,
                                                  const std::string& paramValue) {
    // Adds the player's totals to the caller's parameter. PlayTime includes the current session,
    // so the figure is not behind by the time since the last save.
    std::vector<AnalyticsParam> params{
        AnalyticsParam(paramName, paramValue),
        AnalyticsParam("LTV", GetLTV()),
        AnalyticsParam("CumulativePlaytime", PlayTime()),
        AnalyticsParam("interstitialWatched", PlayerPrefs::GetInt(pp_interstitialCount, 0)),
        AnalyticsParam("rewardedWatched", PlayerPrefs::GetInt(pp_rewardedCount, 0)),
    };
    // Guarded like the plain event: a failing service must not take the frame down with it.
    LogToA(eventName, paramName, paramValue, [&] { Services::AnalyticsA().LogEvent(eventName, params); });
}

void AnalyticsEventsManager::LogToA(const std::string& eventName, const std::string& paramName, const std::string& paramValue,
                                    const std::function<void()>& send) {
    std::string error;
    try {
        send();
        // Success leaves here; the code after the catches runs only when send threw.
        return;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unknown error";
    }
    // Reported to B and not through LogToA again, so a failing A cannot cause a loop. The names
    // and the value are included because the event itself is lost.
    SendErrorEvent(std::string("CUSTOM ERROR: Error logging ") + kAnalyticsAName + " event: " + error +
                   " --- Event Name: " + eventName + " --- Param Name: " + paramName + " --- Param Value: " + paramValue);
}

void AnalyticsEventsManager::SendErrorEvent(const std::string& message) {
    Services::AnalyticsB().ErrorEvent(AnalyticsSeverity::Warning, message);
}

void AnalyticsEventsManager::SendInfoEvent(const std::string& message) {
    Services::AnalyticsB().ErrorEvent(AnalyticsSeverity::Info, message);
}

void AnalyticsEventsManager::SendDesignEvent(const std::string& eventName) { Services::AnalyticsB().DesignEvent(eventName); }

void AnalyticsEventsManager::SendIAPEvent(const std::string& purchaseType) {
    Services::AnalyticsB().DesignEvent("IN-APP PURCHASE_" + purchaseType);
}

void AnalyticsEventsManager::SendConsentEvent(int current, int previous) {
    // A previous value of -2 picks the short form, with the current value only. Otherwise both are
    // sent: from 0 to 1 gives "consent STATUS CHANGED:pre:0cur:1".
    if (previous == -2)
        Services::AnalyticsB().DesignEvent("consent event:" + std::to_string(current));
    else
        Services::AnalyticsB().DesignEvent("consent STATUS CHANGED:pre:" + std::to_string(previous) +
                                           "cur:" + std::to_string(current));
}

// ---------------------------------------------------------------------------------------------
// Milestones

void AnalyticsEventsManager::SendMilestoneDesignEvents(const std::string& prefix, std::int64_t playtime) {
    // The play time comes from the caller, so these events carry the same figure as the
    // milestone's log event. The values go out as floats, the type passed for a design event's
    // number.
    IAnalyticsB& b = Services::AnalyticsB();
    b.DesignEvent(prefix + ":insterstitial_viewed", static_cast<float>(PlayerPrefs::GetInt(pp_interstitialCount, 0)));
    b.DesignEvent(prefix + ":rewarded_viewed", static_cast<float>(PlayerPrefs::GetInt(pp_rewardedCount, 0)));
    b.DesignEvent(prefix + ":LTV", PlayerPrefs::GetFloat(pp_ltv, 0.f));
    b.DesignEvent(prefix + ":playtime", static_cast<float>(playtime));
}

void AnalyticsEventsManager::SendLevelCompletedEvent(int level) {
    const std::string n = std::to_string(level);
    const std::string key = LevelFlagKey(level);
    // A level finished before sends one info event and nothing else.
    if (PlayerPrefs::GetInt(key, 0) == 1) {
        SendInfoEvent("LEVEL TEKRARI VAR " + n);
        return;
    }
    // Set before the sends, so a send that fails is not repeated the next time the level is
    // finished.
    PlayerPrefs::SetInt(key, 1);
    Log::Info("Level completed: " + n);
    // Read once and shared by the log event and the design events below.
    const std::int64_t p = PlayTime();
    SendLogEvent("Level Completed", "Level " + n + " Playtime:", std::to_string(p));
    SendLogEvent("Level Completed", "Level " + n + " LTV:", FloatToText(PlayerPrefs::GetFloat(pp_ltv, 0.f)));
    SendDetailedLogEvent("LevelCompleted", "LevelNo", n);
    SendMilestoneDesignEvents("Rich_Money_Event:LevelNo " + n, p);
}

void AnalyticsEventsManager::SendUpgradableCompletedEvent(const std::string& type) {
    const std::string key = StatFlagKey(type);
    const int f = PlayerPrefs::GetInt(key, 0);
    // Unlike a repeated level, a repeated upgrade is dropped without an event.
    if (f == 1) return;
    PlayerPrefs::SetInt(key, 1);
    const std::int64_t p = PlayTime();
    SendLogEvent("Upgradable Event", type + "Completed", std::to_string(p));
    SendDetailedLogEvent("UpgradeCompleted", type + "Completed", std::to_string(f));
    SendMilestoneDesignEvents("Rich_Money_Event:Upgradable " + type, p);
}

}  // namespace pileup
