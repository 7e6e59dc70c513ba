/*
 * Records analytics calls for two interfaces, each with an in-memory sink that keeps events for
 * counting and a file sink that writes one JSON object per line. A file sink builds its line on
 * the calling thread and gives it to a JsonlWriter, which collects text until a size limit, a Tick
 * interval or a Flush hands it to the writer thread. That thread owns the file, its rotation and
 * its retries, and meets the game thread only at a queue under a mutex. The second interface's
 * sinks drop impressions until FollowImpressionRevenue has been called.
 */
#include "platform/services/Analytics.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/core/Log.h"

namespace pileup {

using Json = nlohmann::ordered_json;

// ---------------------------------------------------------------------------------------------
// Shared helpers

const char* SeverityName(AnalyticsSeverity s) {
    switch (s) {
        case AnalyticsSeverity::Info: return "info";
        case AnalyticsSeverity::Warning: return "warning";
        case AnalyticsSeverity::Error: return "error";
        case AnalyticsSeverity::Critical: return "critical";
    }
    // Reached only by a value outside the enum, such as one cast from an integer.
    return "info";
}

namespace {

std::string IsoTime(double unixSeconds) {
    // NaN, infinite and negative times become 0, so they print as 1970-01-01T00:00:00.000Z.
    if (!std::isfinite(unixSeconds) || unixSeconds < 0) unixSeconds = 0;
    auto whole = static_cast<std::time_t>(std::floor(unixSeconds));
    // Milliseconds are cut, not rounded: 12.3456 gives second 12 and 345 ms. The clamp below keeps
    // the field at three digits should the product round up to 1000.
    int ms = static_cast<int>((unixSeconds - std::floor(unixSeconds)) * 1000.0);
    if (ms > 999) ms = 999;
    std::tm tm{};
    gmtime_r(&whole, &tm);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                       tm.tm_min, tm.tm_sec, ms);
}

// A float as the decimal it prints as (0.0123f -> 0.0123, not 0.012299999594688416).
double FloatAsDecimal(float v) {
    if (!std::isfinite(v)) return static_cast<double>(v);
    return std::strtod(fmt::format("{}", v).c_str(), nullptr);
}

std::string DumpLine(const Json& j) {
    // Event texts come from game code and remote values: never throw on bad UTF-8.
    std::string s = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    // The newline ends the record. Line breaks inside texts are escaped by dump, so one event
    // stays on one line.
    s.push_back('\n');
    return s;
}

// An absent number becomes a JSON null, so the key is present in every line.
Json OptionalNumber(const std::optional<double>& v) {
    if (!v) return nullptr;
    return *v;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// JsonlWriter: buffers lines on the game thread, appends them to the file on its own thread.

class JsonlWriter {
public:
    JsonlWriter(const JsonlAnalyticsOptions& o, const char* fileName)
        : dir_(o.dataDir),
          path_((std::filesystem::path(o.dataDir) / fileName).string()),
          interval_(o.flushInterval),
          limit_(o.bufferLimit),
          rotateBytes_(o.rotateBytes) {}

    // The order matters: hand off the last lines, ask the thread to stop, join it, and only then
    // close the file, which belongs to the writer thread until the join.
    ~JsonlWriter() {
        Flush();
        {
            std::lock_guard lock(m_);
            // Set under the lock, so the writer cannot miss it between testing its condition and
            // going to sleep.
            stop_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
        if (file_) std::fclose(file_);
    }

    const std::string& Path() const { return path_; }

    void Append(std::string line) {
        pending_ += line;
        if (pending_.size() >= limit_) HandOff();
    }

    void Tick(double now) {
        // The first Tick only starts the interval. With an interval of 10 and a first Tick at 100,
        // the next timed hand-off comes at 110. A hand-off caused by size or Flush does not
        // restart it.
        if (!lastHandOff_) lastHandOff_ = now;
        if (now - *lastHandOff_ >= interval_) {
            HandOff();
            lastHandOff_ = now;
        }
    }

    void Flush() {
        HandOff();
        std::unique_lock lock(m_);
        // Bounded: a stuck disk must not hang pause or exit for good.
        doneCv_.wait_for(lock, std::chrono::seconds(3), [&] { return written_ >= handed_; });
    }

    // Waits for what was handed off already; hands off nothing new (tests).
    void WaitWritten() {
        std::unique_lock lock(m_);
        doneCv_.wait_for(lock, std::chrono::seconds(3), [&] { return written_ >= handed_; });
    }

private:
    void HandOff() {
        if (pending_.empty()) return;
        {
            std::lock_guard lock(m_);
            queue_ += pending_;
            ++handed_;
            // The thread starts with the first hand-off, so a sink that never logs never creates
            // one.
            if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
        }
        pending_.clear();
        cv_.notify_all();
    }

    void Run() {
        std::unique_lock lock(m_);
        for (;;) {
            cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            // Stopping waits for an empty queue, so text handed off before the stop still gets its
            // write attempt.
            if (queue_.empty() && stop_) return;
            std::string chunk;
            chunk.swap(queue_);
            // Read together with the swap, so it covers everything in the chunk. If hand-offs 4
            // and 5 queued up during a write, one chunk carries both and written_ then goes
            // straight to 5.
            std::uint64_t seq = handed_;
            // The disk work runs unlocked, so a slow write does not hold up HandOff on the game
            // thread.
            lock.unlock();
            Write(chunk);
            lock.lock();
            // Counts attempts, not successes: a chunk kept for retry is counted too, so Flush does
            // not sit waiting on a disk that refuses writes.
            written_ = seq;
            doneCv_.notify_all();
        }
    }

    // Writer thread only.
    void Write(std::string& chunk) {
        // Text from a failed write goes in front of the new chunk, which keeps events in order.
        if (!retry_.empty()) {
            retry_ += chunk;
            chunk.swap(retry_);
            retry_.clear();
        }
        std::string error;
        // Rotates before a write that would pass the limit: with a limit of 1000, 900 bytes in the
        // file and a chunk of 200, the chunk starts a new file. Chunks are not split, so one
        // larger than the limit goes whole into an empty file.
        if (file_ && fileBytes_ + chunk.size() > rotateBytes_ && fileBytes_ > 0) {
            std::fclose(file_);
            file_ = nullptr;
            Rotate();
        }
        if (!file_) {
            std::error_code ec;
            std::filesystem::create_directories(dir_, ec);
            file_ = std::fopen(path_.c_str(), "ab");
            if (!file_) error = std::strerror(errno);
            fileBytes_ = file_ ? FileBytes() : 0;
            // A file left by an earlier run counts towards the limit, so it may have to be rotated
            // as soon as it is opened.
            if (file_ && fileBytes_ > 0 && fileBytes_ + chunk.size() > rotateBytes_) {
                std::fclose(file_);
                Rotate();
                file_ = std::fopen(path_.c_str(), "ab");
                if (!file_) error = std::strerror(errno);
                fileBytes_ = 0;
            }
        }
        if (file_) {
            errno = 0;
            bool ok = std::fwrite(chunk.data(), 1, chunk.size(), file_) == chunk.size();
            // fwrite may only fill the stdio buffer, so the flush is part of the success test. It
            // stands first in the expression so that it runs even after a short write.
            ok = (std::fflush(file_) == 0) && ok;
            if (ok) fileBytes_ += chunk.size();
            if (!ok) {
                error = errno ? std::strerror(errno) : "short write";
                std::fclose(file_);
                // With no open file, the next Write goes through the opening branch again, which
                // also recreates a missing directory.
                file_ = nullptr;
            }
        }
        if (error.empty()) {
            if (failing_) Log::Info("Analytics: writing " + path_ + " again");
            failing_ = false;
            return;
        }
        // Logged once per run of failures; failing_ stays set until a write succeeds, and that is
        // logged once as well.
        if (!failing_) Log::Error("Analytics: cannot write " + path_ + ": " + error + " (events are kept in memory for a while)");
        failing_ = true;
        // Keep what failed for the next try, but never grow without bound.
        if (chunk.size() <= kRetryLimit) retry_.swap(chunk);
    }

    // Writer thread: the current file becomes <name>.1.
    void Rotate() {
        std::error_code ec;
        // The rename replaces an existing .1 file, so just one older file is kept.
        std::filesystem::rename(path_, path_ + ".1", ec);
        if (ec && !failing_) Log::Warning("Analytics: cannot rotate " + path_ + ": " + ec.message());
        fileBytes_ = 0;
    }

    std::size_t FileBytes() const {
        std::error_code ec;
        const auto n = std::filesystem::file_size(path_, ec);
        return ec ? 0 : static_cast<std::size_t>(n);
    }

    // 1,048,576 bytes. The limit applies to the failed chunk with earlier retries already joined
    // to it; above it, the whole chunk is dropped.
    static constexpr std::size_t kRetryLimit = 1 << 20;

    const std::string dir_;
    const std::string path_;
    const double interval_;
    const std::size_t limit_;
    const std::size_t rotateBytes_;

    // Game thread.
    std::string pending_;
    std::optional<double> lastHandOff_;

    // Shared.
    std::mutex m_;
    std::condition_variable cv_, doneCv_;
    std::string queue_;
    std::uint64_t handed_ = 0, written_ = 0;
    bool stop_ = false;
    std::thread thread_;

    // Writer thread.
    std::FILE* file_ = nullptr;
    std::size_t fileBytes_ = 0;
    std::string retry_;
    bool failing_ = false;
};

// ---------------------------------------------------------------------------------------------
// Interfaces and memory sinks

const AnalyticsParam* AnalyticsAEvent::Param(std::string_view paramName) const {
    // With duplicate names the first match wins. The pointer refers into params and is valid only
    // while that list is unchanged.
    for (auto& p : params)
        if (p.name == paramName) return &p;
    return nullptr;
}

void IAnalyticsA::LogEvent(std::string_view name, std::string_view paramName, std::string_view value) {
    LogEvent(name, std::vector<AnalyticsParam>{AnalyticsParam(std::string(paramName), value)});
}

void MemoryAnalyticsA::LogEvent(std::string_view name, const std::vector<AnalyticsParam>& params) {
    events_.push_back({std::string(name), params});
}

int MemoryAnalyticsA::Count(std::string_view name) const {
    int n = 0;
    for (auto& e : events_) n += e.name == name;
    return n;
}

void MemoryAnalyticsB::Initialize() { events_.push_back({AnalyticsBEvent::Kind::Initialize, {}, {}, {}, {}}); }

void MemoryAnalyticsB::DesignEvent(std::string_view name) {
    events_.push_back({AnalyticsBEvent::Kind::Design, std::string(name), {}, {}, {}});
}

void MemoryAnalyticsB::DesignEvent(std::string_view name, float value) {
    events_.push_back({AnalyticsBEvent::Kind::Design, std::string(name), value, {}, {}});
}

void MemoryAnalyticsB::ErrorEvent(AnalyticsSeverity severity, std::string_view message) {
    events_.push_back({AnalyticsBEvent::Kind::Error, std::string(message), {}, severity, {}});
}

void MemoryAnalyticsB::FollowImpressionRevenue() {
    following_ = true;
    events_.push_back({AnalyticsBEvent::Kind::FollowImpressions, {}, {}, {}, {}});
}

void MemoryAnalyticsB::ImpressionRevenue(const AdImpression& impression) {
    if (!following_) return;
    events_.push_back({AnalyticsBEvent::Kind::Impression, impression.adUnit, {}, {}, impression});
}

int MemoryAnalyticsB::Count(AnalyticsBEvent::Kind kind, std::string_view name) const {
    int n = 0;
    // Both must match. Errors are stored under their message and impressions under their ad unit,
    // so those are the names to count by.
    for (auto& e : events_) n += e.kind == kind && e.name == name;
    return n;
}

// ---------------------------------------------------------------------------------------------
// JSON-lines backends

JsonlAnalyticsA::JsonlAnalyticsA(JsonlAnalyticsOptions options)
    : clock_(options.wallClock ? options.wallClock : SystemWallClock),
      writer_(std::make_unique<JsonlWriter>(options, "analytics-a.jsonl")) {}

// Defined here because destroying the unique_ptr needs the complete JsonlWriter, which exists only
// in this file.
JsonlAnalyticsA::~JsonlAnalyticsA() = default;

void JsonlAnalyticsA::LogEvent(std::string_view name, const std::vector<AnalyticsParam>& params) {
    Json j;
    // Stamped when the event is logged, not when the writer thread gets to it.
    j["ts"] = IsoTime(clock_());
    j["event"] = name;
    Json ps = Json::object();
    // visit stores each value under its own type, so numbers are not turned into text. With
    // duplicate names the last value wins.
    for (auto& p : params) std::visit([&](auto& v) { ps[p.name] = v; }, p.value);
    j["params"] = std::move(ps);
    writer_->Append(DumpLine(j));
}

void JsonlAnalyticsA::Tick(double realNow) { writer_->Tick(realNow); }
void JsonlAnalyticsA::Flush() { writer_->Flush(); }
std::string JsonlAnalyticsA::Path() const { return writer_->Path(); }
void JsonlAnalyticsA::WaitWritten() { writer_->WaitWritten(); }

JsonlAnalyticsB::JsonlAnalyticsB(JsonlAnalyticsOptions options)
    : clock_(options.wallClock ? options.wallClock : SystemWallClock),
      writer_(std::make_unique<JsonlWriter>(options, "analytics-b.jsonl")) {}

JsonlAnalyticsB::~JsonlAnalyticsB() = default;

namespace {
// The common head of the lines below. ordered_json keeps insertion order, so ts and type come
// first in each.
Json BLine(double now, const char* type) {
    Json j;
    j["ts"] = IsoTime(now);
    j["type"] = type;
    return j;
}
}  // namespace

void JsonlAnalyticsB::Initialize() { writer_->Append(DumpLine(BLine(clock_(), "initialize"))); }

void JsonlAnalyticsB::DesignEvent(std::string_view name) {
    Json j = BLine(clock_(), "design");
    j["event"] = name;
    writer_->Append(DumpLine(j));
}

void JsonlAnalyticsB::DesignEvent(std::string_view name, float value) {
    Json j = BLine(clock_(), "design");
    j["event"] = name;
    j["value"] = FloatAsDecimal(value);
    writer_->Append(DumpLine(j));
}

void JsonlAnalyticsB::ErrorEvent(AnalyticsSeverity severity, std::string_view message) {
    Json j = BLine(clock_(), "error");
    j["severity"] = SeverityName(severity);
    j["message"] = message;
    writer_->Append(DumpLine(j));
}

void JsonlAnalyticsB::FollowImpressionRevenue() {
    // Repeated calls write nothing, whereas the memory sink records each one.
    if (following_) return;
    following_ = true;
    writer_->Append(DumpLine(BLine(clock_(), "follow_impressions")));
}

void JsonlAnalyticsB::ImpressionRevenue(const AdImpression& impression) {
    if (!following_) return;
    Json j = BLine(clock_(), "impression");
    j["ad_unit"] = impression.adUnit;
    j["ad_network"] = impression.adNetwork;
    j["instance_name"] = impression.instanceName;
    j["placement"] = impression.placement;
    j["revenue"] = OptionalNumber(impression.revenue);
    j["lifetime_revenue"] = OptionalNumber(impression.lifetimeRevenue);
    writer_->Append(DumpLine(j));
}

// realNow only paces the hand-offs; the timestamps in the lines come from clock_.
void JsonlAnalyticsB::Tick(double realNow) { writer_->Tick(realNow); }
void JsonlAnalyticsB::Flush() { writer_->Flush(); }
std::string JsonlAnalyticsB::Path() const { return writer_->Path(); }
void JsonlAnalyticsB::WaitWritten() { writer_->WaitWritten(); }

}  // namespace pileup
