#pragma once
// The two analytics services the game reports to.
// A: an event log of named events with named parameters.
// B: design events (":"-separated names, optionally with a value) and error events with a
//    severity, which the game also uses as a remote log.
// The desktop backends append one JSON object per line to analytics-a.jsonl / analytics-b.jsonl
// in the data dir. Events are buffered; Tick() hands them to a writer thread at least once a
// second and Flush() writes everything before returning (call it at pause and exit).
// The memory backends record events for tests. All calls are made on the game thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/services/AdImpression.h"
#include "platform/services/WallClock.h"

namespace pileup {

struct AnalyticsParam {
    using Value = std::variant<std::string, std::int64_t, double>;

    AnalyticsParam(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}
    AnalyticsParam(std::string n, std::string_view v) : name(std::move(n)), value(std::string(v)) {}
    AnalyticsParam(std::string n, const char* v) : name(std::move(n)), value(std::string(v)) {}
    AnalyticsParam(std::string n, std::int64_t v) : name(std::move(n)), value(v) {}
    AnalyticsParam(std::string n, int v) : name(std::move(n)), value(std::int64_t{v}) {}
    AnalyticsParam(std::string n, double v) : name(std::move(n)), value(v) {}

    bool IsText() const { return std::holds_alternative<std::string>(value); }
    bool IsInt() const { return std::holds_alternative<std::int64_t>(value); }
    bool IsDouble() const { return std::holds_alternative<double>(value); }

    std::string name;
    Value value;
};

struct AnalyticsAEvent {
    std::string name;
    std::vector<AnalyticsParam> params;
    // The parameter of that name, or null.
    const AnalyticsParam* Param(std::string_view paramName) const;
};

class IAnalyticsA {
public:
    virtual ~IAnalyticsA() = default;
    virtual void LogEvent(std::string_view name, const std::vector<AnalyticsParam>& params) = 0;
    // The common one-text-parameter form.
    void LogEvent(std::string_view name, std::string_view paramName, std::string_view value);
    // realNow: unscaled seconds from the game loop.
    virtual void Tick(double /*realNow*/) {}
    virtual void Flush() {}
};

enum class AnalyticsSeverity { Info, Warning, Error, Critical };
const char* SeverityName(AnalyticsSeverity s);

struct AnalyticsBEvent {
    enum class Kind { Initialize, Design, Error, FollowImpressions, Impression };
    Kind kind = Kind::Design;
    std::string name;                                      // design event name, or the error message
    std::optional<float> value;                            // design events with a value
    AnalyticsSeverity severity = AnalyticsSeverity::Info;  // error events
    AdImpression impression;                               // impression events
};

class IAnalyticsB {
public:
    virtual ~IAnalyticsB() = default;
    virtual void Initialize() = 0;
    virtual void DesignEvent(std::string_view name) = 0;
    virtual void DesignEvent(std::string_view name, float value) = 0;
    virtual void ErrorEvent(AnalyticsSeverity severity, std::string_view message) = 0;
    // Start following the ad network's impression-level revenue; from then on the ad backend's
    // ImpressionRevenue() hand-offs are recorded.
    virtual void FollowImpressionRevenue() = 0;
    virtual void ImpressionRevenue(const AdImpression& impression) = 0;
    virtual void Tick(double /*realNow*/) {}
    virtual void Flush() {}
};

// Discards everything: the backend before the services are started.
class NullAnalyticsA final : public IAnalyticsA {
public:
    using IAnalyticsA::LogEvent;
    void LogEvent(std::string_view, const std::vector<AnalyticsParam>&) override {}
};
class NullAnalyticsB final : public IAnalyticsB {
public:
    using IAnalyticsB::DesignEvent;
    void Initialize() override {}
    void DesignEvent(std::string_view) override {}
    void DesignEvent(std::string_view, float) override {}
    void ErrorEvent(AnalyticsSeverity, std::string_view) override {}
    void FollowImpressionRevenue() override {}
    void ImpressionRevenue(const AdImpression&) override {}
};

// Test sinks: every call recorded in order.
class MemoryAnalyticsA final : public IAnalyticsA {
public:
    using IAnalyticsA::LogEvent;
    void LogEvent(std::string_view name, const std::vector<AnalyticsParam>& params) override;
    const std::vector<AnalyticsAEvent>& Events() const { return events_; }
    int Count(std::string_view name) const;
    void Clear() { events_.clear(); }

private:
    std::vector<AnalyticsAEvent> events_;
};

class MemoryAnalyticsB final : public IAnalyticsB {
public:
    void Initialize() override;
    void DesignEvent(std::string_view name) override;
    void DesignEvent(std::string_view name, float value) override;
    void ErrorEvent(AnalyticsSeverity severity, std::string_view message) override;
    void FollowImpressionRevenue() override;
    void ImpressionRevenue(const AdImpression& impression) override;
    const std::vector<AnalyticsBEvent>& Events() const { return events_; }
    // Events of the kind whose name (or message) equals the text.
    int Count(AnalyticsBEvent::Kind kind, std::string_view name) const;
    bool IsFollowingImpressions() const { return following_; }
    void Clear() { events_.clear(); }

private:
    std::vector<AnalyticsBEvent> events_;
    bool following_ = false;
};

struct JsonlAnalyticsOptions {
    std::string dataDir;
    WallClockFn wallClock = SystemWallClock;
    double flushInterval = 1.0;           // real seconds between hand-offs to the writer
    std::size_t bufferLimit = 64 * 1024;  // hand off early once this much is pending
    // A file that would grow past this is renamed to <name>.1 (replacing the one before) and
    // started again, as the log is: the two together stay under twice this.
    std::size_t rotateBytes = 512 * 1024;
};

class JsonlWriter;

class JsonlAnalyticsA final : public IAnalyticsA {
public:
    explicit JsonlAnalyticsA(JsonlAnalyticsOptions options);
    ~JsonlAnalyticsA() override;
    using IAnalyticsA::LogEvent;
    void LogEvent(std::string_view name, const std::vector<AnalyticsParam>& params) override;
    void Tick(double realNow) override;
    void Flush() override;
    std::string Path() const;
    // Waits until what Tick() handed off is on disk (tests).
    void WaitWritten();

private:
    WallClockFn clock_;
    std::unique_ptr<JsonlWriter> writer_;
};

class JsonlAnalyticsB final : public IAnalyticsB {
public:
    explicit JsonlAnalyticsB(JsonlAnalyticsOptions options);
    ~JsonlAnalyticsB() override;
    void Initialize() override;
    void DesignEvent(std::string_view name) override;
    void DesignEvent(std::string_view name, float value) override;
    void ErrorEvent(AnalyticsSeverity severity, std::string_view message) override;
    void FollowImpressionRevenue() override;
    void ImpressionRevenue(const AdImpression& impression) override;
    void Tick(double realNow) override;
    void Flush() override;
    std::string Path() const;
    // Waits until what Tick() handed off is on disk (tests).
    void WaitWritten();

private:
    WallClockFn clock_;
    std::unique_ptr<JsonlWriter> writer_;
    bool following_ = false;
};

}  // namespace pileup
