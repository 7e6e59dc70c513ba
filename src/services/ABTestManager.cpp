/*
 * Pulls economy coefficients and ad cooldowns from the remote config service and writes them over
 * the static values that start each launch. Start asks for a dependency check, whose callback
 * registers defaults, fetches, activates and then applies; a coroutine repeats the fetch and apply
 * once, later. The asynchronous steps hold a Ref to this component and stop when it is gone. The
 * values are applied in a fixed order, and they are reported to analytics only when the pass got
 * through all of them.
 */
#include "services/ABTestManager.h"

#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/core/FloatText.h"
#include "platform/core/Log.h"
#include "platform/services/CrashReporter.h"
#include "platform/services/RemoteConfig.h"
#include "platform/services/Services.h"
#include "services/AnalyticsEventsManager.h"

namespace pileup {

namespace {

constexpr const char* kDefaultApp = "[DEFAULT]";

// What a remote value may be; outside it the value is refused and the current one kept, so a
// bad push cannot make prices negative, runs worthless or pay runaway sums.
constexpr float kMinCoefficient = 0.01f, kMaxCoefficient = 100.f;
constexpr std::int64_t kMaxCooldownSeconds = 3600;

// Used twice: handed to the service as its defaults, and looked up again when a fetched value is
// out of range. The keys must match the ones SetABTestValues reads.
constexpr std::pair<const char*, float> kRegisteredDefaults[] = {{"firstAd", 60.f},       {"adCooldown", 40.f},
                                                                 {"costCoef", 1.17f},     {"explosionStatCoef", 1.f},
                                                                 {"extraMoneyCoef", 1.f}, {"trafficStatCoef", 1.f}};

// A key missing from the table gives 0, and the callers store that without a second range check,
// so a key read in SetABTestValues needs an entry here.
float RegisteredDefault(std::string_view key) {
    for (const auto& [k, v] : kRegisteredDefaults)
        if (key == k) return v;
    return 0.f;
}

// Remote texts go into log lines: keep them short.
std::string Quoted(const std::string& text) {
    // Counted in bytes: a 100-byte text becomes its first 64 bytes plus three dots, 69 with the
    // quotes.
    constexpr size_t kMax = 64;
    return "\"" + (text.size() > kMax ? text.substr(0, kMax) + "..." : text) + "\"";
}

}  // namespace

void ABTestManager::Start() {
    Ref<ABTestManager> self(this);
    Services::RemoteConfig().CheckDependencies([self](DependencyStatus status) {
        if (!self) return;
        const bool available = status == DependencyStatus::Available;
        self->OnDependencyCheck(available, available ? "available" : "unavailable");
    });
    // Runs whether or not the check succeeds. If no dependencies were found by then, app is still
    // empty and FetchRemoteConfig refuses the late fetch.
    StartCoroutine(FetchOneMoreTimeLater());
}

Routine ABTestManager::FetchOneMoreTimeLater() {
    co_await WaitForSeconds(fetchOneMoreTimeDelay);
    FetchOneMoreTime();
}

void ABTestManager::OnDependencyCheck(bool available, const std::string& status) {
    // Leaving app empty here is what keeps later fetches from reaching the service.
    if (!available) {
        Log::Error("Could not resolve all Remote Config dependencies: " + status + ". Remote Config is not safe to use.");
        return;
    }
    // Must be set before the fetch below, because FetchRemoteConfig returns at once while app is
    // empty.
    app = kDefaultApp;
    CrashReporter::SetReportUncaughtExceptionsAsFatal(true);
    ConfigMap defaults;
    for (const auto& [key, value] : kRegisteredDefaults) defaults.emplace(key, value);
    Ref<ABTestManager> self(this);
    // The fetch starts from the completion callback, so the defaults are in place before any value
    // is read.
    Services::RemoteConfig().SetDefaults(std::move(defaults), [self] {
        if (!self) return;
        self->FetchRemoteConfig([self] {
            if (self) self->FetchSuccessful();
        });
    });
}

void ABTestManager::FetchRemoteConfig(std::function<void()> onFetchAndActivateSuccessful) {
    if (app.empty()) {
        Log::Error("Remote Config was used before it was initialised; nothing is fetched.");
        return;
    }
    Log::Info("Fetching data...");
    Ref<ABTestManager> self(this);
    // The callback's bool is ignored; ActivateFetched reads the outcome from the service's fetch
    // info. The lambda is mutable so that the captured action can be moved on instead of copied.
    Services::RemoteConfig().Fetch(kCacheExpirationSeconds, [self, action = std::move(onFetchAndActivateSuccessful)](bool) mutable {
        if (self) self->ActivateFetched(std::move(action));
    });
}

// Second half of a fetch. On any status but Success the action is dropped without being called, so
// the values in use stay as they were.
void ABTestManager::ActivateFetched(std::function<void()> action) {
    const FetchInfo info = Services::RemoteConfig().Info();
    if (info.lastFetchStatus != FetchStatus::Success) return;
    Ref<ABTestManager> self(this);
    // The fetch time is turned into text now, so the log names this fetch even if another one
    // finishes before the activation does. The action runs whatever the activation's bool says,
    // and may be empty.
    Services::RemoteConfig().Activate([self, action = std::move(action), when = info.FetchTimeText()](bool) {
        if (!self) return;
        Log::Info("Remote data loaded and ready (last fetch time " + when + ").");
        if (action) action();
    });
}

std::string ABTestManager::GetRemoteConfigValue(std::string_view key) const {
    return Services::RemoteConfig().GetValue(key).StringValue();
}

void ABTestManager::FetchOneMoreTime() {
    Ref<ABTestManager> self(this);
    FetchRemoteConfig([self] {
        if (self) self->FetchSuccessful();
    });
}

void ABTestManager::FetchSuccessful() {
    // Sent before the values are read, so it goes out even when SetABTestValues then stops at a
    // bad one.
    if (auto a = AnalyticsEventsManager::instance; a != nullptr)
        a->SendImportantEvent("REMOTE CONFIGS FETCHED SUCCESSFULLY (DEFAULT VALUES)", "not available", "not available");
    if (!SetABTestValues()) return;
    SendABTestValuesToAnalytics();
}

// Tells two kinds of bad value apart. One that can't be read as a number ends the pass with false;
// one that is a number but out of range is replaced by its registered default, and the pass goes
// on.
bool ABTestManager::SetABTestValues() {
    const IRemoteConfig& rc = Services::RemoteConfig();
    auto coefficient = [&](const char* key, ObscuredFloat& target) {
        const ConfigValue v = rc.GetValue(key);
        const auto d = v.DoubleValue();
        const float f = d ? static_cast<float>(*d) : 0.f;
        // Tested after narrowing to float, because a double such as 1e39 is finite but too big for
        // a float. NaN has to be caught here too: both comparisons in the range check below are
        // false for it, so it would pass.
        if (!d || !std::isfinite(f)) {
            Log::Error(std::string("Remote config value of \"") + key + "\" is not a number (" + Quoted(v.StringValue()) +
                       "); the remote values are applied only up to it");
            return false;
        }
        if (f < kMinCoefficient || f > kMaxCoefficient) {
            Log::Error(std::string("Remote config value of \"") + key + "\" is " + FloatToText(f) + ", outside " +
                       FloatToText(kMinCoefficient) + " to " + FloatToText(kMaxCoefficient) + "; using " +
                       FloatToText(RegisteredDefault(key)));
            // The default from the table goes in, not the value held before: a costCoef of 250
            // becomes 1.17. Returning true lets the remaining keys be read.
            target = RegisteredDefault(key);
            return true;
        }
        target = f;
        return true;
    };
    auto seconds = [&](const char* key, float& target) {
        const ConfigValue v = rc.GetValue(key);
        const auto n = v.LongValue();
        if (!n) {
            Log::Error(std::string("Remote config value of \"") + key + "\" is not a whole number (" + Quoted(v.StringValue()) +
                       "); the remote values are applied only up to it");
            return false;
        }
        // Compared as an integer, before the conversion to float. Both ends are allowed: 0 means
        // no wait and 3600 is accepted, while an adCooldown of 5400 becomes 40.
        if (*n < 0 || *n > kMaxCooldownSeconds) {
            Log::Error(std::string("Remote config value of \"") + key + "\" is " + std::to_string(*n) + " s, outside 0 to " +
                       std::to_string(kMaxCooldownSeconds) + " s; using " + FloatToText(RegisteredDefault(key)));
            target = RegisteredDefault(key);
            return true;
        }
        target = static_cast<float>(*n);
        return true;
    };
    // The && chain stops at the first false, and what was written before it stays. If
    // extraMoneyCoef holds "abc", costCoef and explosionStatCoef are already new, while
    // extraMoneyCoef and the three after it keep their old values.
    return coefficient("costCoef", costCoef) && coefficient("explosionStatCoef", explosionStatCoef) &&
           coefficient("extraMoneyCoef", extraMoneyCoef) && coefficient("trafficStatCoef", trafficStatCoef) &&
           seconds("firstAd", gameStartAdCooldownDuration) && seconds("adCooldown", adCooldownDuration);
}

void ABTestManager::SendABTestValuesToAnalytics() {
    auto a = AnalyticsEventsManager::instance;
    if (a == nullptr) return;
    // Each value is turned into text once, so the info event and the log event show the same
    // figure.
    const std::string cost = FloatToText(costCoef);
    const std::string explosion = FloatToText(explosionStatCoef);
    const std::string money = FloatToText(extraMoneyCoef);
    const std::string traffic = FloatToText(trafficStatCoef);
    const std::string firstAd = FloatToText(gameStartAdCooldownDuration);
    const std::string cooldown = FloatToText(adCooldownDuration);
    a->SendInfoEvent("Cost Coefficient: " + cost);
    a->SendInfoEvent("Explosion Stat Coefficient: " + explosion);
    a->SendInfoEvent("Extra Money Coefficient: " + money);
    a->SendInfoEvent("Traffic Stat Coefficient: " + traffic);
    a->SendInfoEvent("Game Start Ad Cooldown Duration: " + firstAd);
    a->SendInfoEvent("Ad Cooldown Duration: " + cooldown);
    a->SendLogEvent("ABTestValues", "CostCoef", cost);
    a->SendLogEvent("ABTestValues", "ExplosionStatCoef", explosion);
    a->SendLogEvent("ABTestValues", "ExtraMoneyCoef", money);
    a->SendLogEvent("ABTestValues", "TrafficStatCoef", traffic);
    a->SendLogEvent("ABTestValues", "GameStartAdCooldownDuration", firstAd);
    a->SendLogEvent("ABTestValues", "AdCooldownDuration", cooldown);
}

}  // namespace pileup
