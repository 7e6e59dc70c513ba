#pragma once
// Remote configuration: registered defaults, a fetch with a cache expiration, activation of the
// fetched values, and values by key as text or number. Every completion runs on the game thread
// (posted through MainThread), after the operation has finished, whatever its outcome.
//
// The desktop backend fetches a JSON object of key -> value (number, text or true/false) with
// an HTTP GET (http, https or file URLs) on a worker thread. No URL: every fetch fails, as when
// offline. The last fetched values and their wall-clock fetch time are cached in the data dir,
// so a fetch within the cache expiration answers from the cache, across restarts too.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/services/WallClock.h"

namespace pileup {

enum class ValueSource { Static, Default, Remote };
const char* ValueSourceName(ValueSource s);

// One value, kept as text and, when the text is a number, as a double.
class ConfigValue {
public:
    ConfigValue() = default;  // the static value: empty text, no number
    ConfigValue(float v);     // text in the shortest form that reads back: 60 -> "60", 1.17f -> "1.17"
    ConfigValue(double v);
    ConfigValue(int v);
    ConfigValue(std::int64_t v);
    ConfigValue(bool v);  // "true"/"false", number 1/0
    ConfigValue(std::string text);
    ConfigValue(const char* text) : ConfigValue(std::string(text)) {}

    const std::string& StringValue() const { return text_; }
    // The text as a decimal number; empty when it is not one.
    std::optional<double> DoubleValue() const { return number_; }
    // The text as a whole number; empty when it is not one (so "40.5" gives nothing).
    std::optional<std::int64_t> LongValue() const;
    ValueSource Source() const { return source_; }

    // Internal: a value with an explicit number (cache files, true/false).
    static ConfigValue Make(std::string text, std::optional<double> number, ValueSource source);
    ConfigValue WithSource(ValueSource s) const;

private:
    std::string text_;
    std::optional<double> number_;
    ValueSource source_ = ValueSource::Static;
};

// Parses a whole text as a finite decimal number ("1.3", "-2", "1e3"); nothing else.
std::optional<double> ParseConfigNumber(std::string_view text);
// The sources the remote config may come from: an http, https or file URL.
bool IsRemoteConfigUrl(std::string_view url);

enum class FetchStatus { NoFetchYet, Success, Failure, Pending };
const char* FetchStatusName(FetchStatus s);

struct FetchInfo {
    FetchStatus lastFetchStatus = FetchStatus::NoFetchYet;
    double fetchTime = 0;  // wall-clock seconds of the last successful fetch; 0 = never
    // "2024-05-01 12:00:00 UTC", or "never".
    std::string FetchTimeText() const;
};

enum class DependencyStatus { Available, Unavailable };

using ConfigMap = std::map<std::string, ConfigValue, std::less<>>;

class IRemoteConfig {
public:
    virtual ~IRemoteConfig() = default;
    virtual void CheckDependencies(std::function<void(DependencyStatus)> done) = 0;
    virtual void SetDefaults(ConfigMap defaults, std::function<void()> done = {}) = 0;
    // done(success). A fetch already running takes the new completion along.
    virtual void Fetch(double cacheExpirationSeconds, std::function<void(bool)> done = {}) = 0;
    virtual FetchInfo Info() const = 0;
    // Makes the last fetched values active. done(true) when there was something new to activate.
    virtual void Activate(std::function<void(bool)> done = {}) = 0;
    // Active remote value, else the default, else the static value.
    virtual ConfigValue GetValue(std::string_view key) const = 0;
};

struct RemoteConfigOptions {
    std::string url;      // empty: offline
    std::string dataDir;  // where the cache file lives; empty: cache kept in memory only
    double connectTimeout = 3.0;
    double totalTimeout = 5.0;
    WallClockFn wallClock = SystemWallClock;
};

class RemoteConfigService final : public IRemoteConfig {
public:
    explicit RemoteConfigService(RemoteConfigOptions options);
    ~RemoteConfigService() override;  // cancels a running fetch; its completion never runs
    RemoteConfigService(const RemoteConfigService&) = delete;
    RemoteConfigService& operator=(const RemoteConfigService&) = delete;

    void CheckDependencies(std::function<void(DependencyStatus)> done) override;
    void SetDefaults(ConfigMap defaults, std::function<void()> done = {}) override;
    void Fetch(double cacheExpirationSeconds, std::function<void(bool)> done = {}) override;
    FetchInfo Info() const override;
    void Activate(std::function<void(bool)> done = {}) override;
    ConfigValue GetValue(std::string_view key) const override;

    // Blocks until no fetch is running (its completion is then queued on MainThread).
    // For tests and shutdown.
    void WaitIdle();
    std::string CachePath() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace pileup
