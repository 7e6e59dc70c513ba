/*
 * Serves configuration values by key, taking activated remote values first and defaults second.
 * Fetch obtains a set of values from a recent enough cache or from a worker thread that downloads
 * and parses JSON; the set is held aside until Activate makes it visible to GetValue. The worker
 * works on copies and posts its result to the main thread, so the maps in State are used on the
 * game thread without a lock. The cache file is read once, on construction, and rewritten after
 * each successful download.
 */
#include "platform/services/RemoteConfig.h"

#include <fmt/format.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/core/DataFile.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/services/HttpGet.h"

namespace pileup {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Values

const char* ValueSourceName(ValueSource s) {
    switch (s) {
        case ValueSource::Static: return "static";
        case ValueSource::Default: return "default";
        case ValueSource::Remote: return "remote";
    }
    return "static";
}

const char* FetchStatusName(FetchStatus s) {
    switch (s) {
        case FetchStatus::NoFetchYet: return "no fetch yet";
        case FetchStatus::Success: return "success";
        case FetchStatus::Failure: return "failure";
        case FetchStatus::Pending: return "pending";
    }
    return "?";
}

// Accepts text only if all of it is one finite number. "1e3" gives 1000, while "12px", " 5", "+5",
// "inf" and empty text give nothing. from_chars ignores the locale, so the decimal mark is a point
// on every machine.
std::optional<double> ParseConfigNumber(std::string_view text) {
    double v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || p != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool IsRemoteConfigUrl(std::string_view url) {
    for (std::string_view scheme : {"http://", "https://", "file://"})
        if (url.size() > scheme.size() && url.substr(0, scheme.size()) == scheme) return true;
    return false;
}

// The number is read back from the text so that both agree: 0.1f gives "0.1" and the double 0.1,
// not the float's widened 0.10000000149. This needs text_ to be declared before number_ in the
// class.
ConfigValue::ConfigValue(float v) : text_(fmt::format("{}", v)), number_(ParseConfigNumber(text_)) {}
ConfigValue::ConfigValue(double v) : text_(fmt::format("{}", v)), number_(ParseConfigNumber(text_)) {}
ConfigValue::ConfigValue(int v) : text_(std::to_string(v)), number_(v) {}
// A double holds integers exactly only up to 2^53, so a larger value may be rounded in number_.
// The text keeps every digit, and LongValue reads the text.
ConfigValue::ConfigValue(std::int64_t v) : text_(std::to_string(v)), number_(static_cast<double>(v)) {}
ConfigValue::ConfigValue(bool v) : text_(v ? "true" : "false"), number_(v ? 1.0 : 0.0) {}
ConfigValue::ConfigValue(std::string text) : text_(std::move(text)), number_(ParseConfigNumber(text_)) {}

// Works from the text, not from number_. "3.5" stops at the point and gives nothing, as do "true"
// and digits beyond the 64-bit range.
std::optional<std::int64_t> ConfigValue::LongValue() const {
    std::int64_t v = 0;
    const char* end = text_.data() + text_.size();
    auto [p, ec] = std::from_chars(text_.data(), end, v);
    if (text_.empty() || ec != std::errc() || p != end) return std::nullopt;
    return v;
}

// Takes text and number as given, without deriving one from the other, so a cached value comes
// back as it was stored.
ConfigValue ConfigValue::Make(std::string text, std::optional<double> number, ValueSource source) {
    ConfigValue c;
    c.text_ = std::move(text);
    c.number_ = number;
    c.source_ = source;
    return c;
}

ConfigValue ConfigValue::WithSource(ValueSource s) const {
    ConfigValue c = *this;
    c.source_ = s;
    return c;
}

std::string FetchInfo::FetchTimeText() const {
    // The finite check also guards the cast below, which is undefined for NaN and infinity.
    if (fetchTime <= 0 || !std::isfinite(fetchTime)) return "never";
    auto t = static_cast<std::time_t>(fetchTime);
    std::tm tm{};
    gmtime_r(&t, &tm);
    // gmtime_r counts years from 1900 and months from 0, hence the additions: tm_mon 0 prints as
    // 01.
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} UTC", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                       tm.tm_min, tm.tm_sec);
}

// ---------------------------------------------------------------------------------------------
// Parsing and the cache file

namespace {

constexpr const char* kCacheFile = "remote-config-cache.json";
// The body is capped at 1 MB; its cache holds each value twice at most, and a little more.
constexpr std::size_t kMaxCacheBytes = 4u << 20;

// Keys go into log lines: a server can send any text there.
std::string ShortKey(const std::string& key) {
    constexpr std::size_t kMax = 64;
    // A key of 100 bytes becomes its first 64 followed by "... (100 bytes)"; one of exactly 64 is
    // kept whole.
    return key.size() > kMax ? key.substr(0, kMax) + "... (" + std::to_string(key.size()) + " bytes)" : key;
}

// Names the URL in the cache without keeping it (it may carry a token).
std::string UrlKey(const std::string& url) {
    // Mixes in one byte at a time, with unsigned arithmetic that wraps at 64 bits, and always
    // yields 16 hex digits. Changing the constants or the order makes existing cache files stop
    // matching, which costs one extra download.
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : url) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return fmt::format("{:016x}", h);
}

struct FetchOutcome {
    bool ok = false;
    bool badContent = false;  // the server answered, but not with what we can use
    std::string error;
    ConfigMap values;
};

// Only a body that is not a JSON object fails as a whole. Single entries of the wrong type are
// logged and skipped, so {"a": 1, "b": [2]} succeeds with just "a", and {} succeeds with no
// values.
FetchOutcome ParseBody(const std::string& body, const std::string& where) {
    FetchOutcome out;
    // With exceptions turned off, malformed text comes back as a discarded value, which is tested
    // next.
    Json j = Json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        out.badContent = true;
        out.error = j.is_discarded() ? "the response is not JSON (expected an object of key -> value)"
                                     : std::string("the response is a JSON ") + j.type_name() + ", not an object of key -> value";
        return out;
    }
    for (auto& [key, v] : j.items()) {
        if (v.is_string()) {
            out.values[key] = ConfigValue(v.get<std::string>()).WithSource(ValueSource::Remote);
        } else if (v.is_boolean()) {
            out.values[key] = ConfigValue(v.get<bool>()).WithSource(ValueSource::Remote);
        } else if (v.is_number() && std::isfinite(v.get<double>())) {
            // The text is the number as JSON writes it, which decides what LongValue sees: 5 gives
            // "5" and reads as an integer, while 5.0 gives "5.0" and has a number but no integer
            // value.
            std::string text = v.dump();
            out.values[key] = ConfigValue::Make(text, ParseConfigNumber(text), ValueSource::Remote);
        } else {
            Log::Warning(
                fmt::format("Remote config: key \"{}\" from {} is a {} (expected a number, text or "
                            "true/false); ignored",
                            ShortKey(key), where, v.type_name()));
        }
    }
    out.ok = true;
    return out;
}

struct CacheData {
    bool valid = false;
    std::string urlKey;
    double fetchTime = 0;
    ConfigMap values;
};

bool WriteCache(const std::string& path, const CacheData& c, std::string& error) {
    Json values = Json::object();
    for (auto& [k, v] : c.values) {
        Json e;
        e["text"] = v.StringValue();
        // Text without a numeric reading is stored with an explicit null, which ReadCache turns
        // back into "no number".
        if (v.DoubleValue())
            e["number"] = *v.DoubleValue();
        else
            e["number"] = nullptr;
        values[k] = std::move(e);
    }
    Json j;
    j["version"] = 1;
    j["url"] = c.urlKey;
    j["fetchTime"] = c.fetchTime;
    j["values"] = std::move(values);
    std::error_code ec;
    // The error code is not examined: if the directory is missing after this, the write below
    // decides the result.
    fs::create_directories(fs::path(path).parent_path(), ec);
    // The replace handler puts a substitute character in place of invalid UTF-8, where the default
    // handler would throw on the worker thread.
    return ReplaceDataFile(path, j.dump(1, ' ', false, Json::error_handler_t::replace), error);
}

CacheData ReadCache(const std::string& path) {
    CacheData c;
    if (path.empty()) return c;
    const DataFileRead file = ReadDataFile(path, kMaxCacheBytes);
    // Normal on a first run, so it is not logged, unlike the problems below.
    if (file.status == DataFileRead::Status::Missing) return c;
    auto bad = [&](const std::string& why) {
        Log::Warning("Remote config: ignoring the cache " + path + ": " + why);
        return CacheData{};
    };
    if (!file.ok()) return bad("it " + file.Problem());
    Json j = Json::parse(file.text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return bad("not a JSON object");
    if (!j.contains("url") || !j["url"].is_string()) return bad("no \"url\"");
    if (!j.contains("fetchTime") || !j["fetchTime"].is_number()) return bad("no \"fetchTime\"");
    if (!j.contains("values") || !j["values"].is_object()) return bad("no \"values\"");
    for (auto& [k, e] : j["values"].items()) {
        // One damaged entry rejects the whole file, unlike in ParseBody, so a cache is used
        // complete or not at all.
        if (!e.is_object() || !e.contains("text") || !e["text"].is_string()) return bad("a value without \"text\"");
        std::optional<double> number;
        if (e.contains("number") && e["number"].is_number()) number = e["number"].get<double>();
        c.values[k] = ConfigValue::Make(e["text"].get<std::string>(), number, ValueSource::Remote);
    }
    c.urlKey = j["url"].get<std::string>();
    c.fetchTime = j["fetchTime"].get<double>();
    // Set last, so that valid is true only after all the checks above. A time that is not finite
    // could not be compared for age.
    c.valid = std::isfinite(c.fetchTime);
    return c;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Service

struct RemoteConfigService::State {
    RemoteConfigOptions opt;
    std::string cachePath;
    std::string urlKey;

    // Game thread only.
    ConfigMap defaults, fetched, active;
    bool fetchedNew = false;
    FetchInfo info;
    CacheData cache;
    std::vector<std::function<void(bool)>> waiting;

    std::thread worker;
    std::atomic<bool> cancel{false};

    void Finish(bool ok) {
        // The list is emptied before any callback runs, because a callback may call Fetch and add
        // to it. Such an addition waits for the next Finish instead of disturbing this loop.
        auto callbacks = std::move(waiting);
        waiting.clear();
        for (auto& cb : callbacks)
            if (cb) cb(ok);
    }
};

RemoteConfigService::RemoteConfigService(RemoteConfigOptions options) : state_(std::make_shared<State>()) {
    auto& s = *state_;
    s.opt = std::move(options);
    if (!s.opt.wallClock) s.opt.wallClock = SystemWallClock;
    s.urlKey = UrlKey(s.opt.url);
    // Without a data directory cachePath stays empty, which turns off both reading and writing the
    // cache.
    if (!s.opt.dataDir.empty()) {
        s.cachePath = (fs::path(s.opt.dataDir) / kCacheFile).string();
        s.cache = ReadCache(s.cachePath);
    }
}

RemoteConfigService::~RemoteConfigService() {
    // The flag makes a running transfer end early, so the join is short. The join itself is
    // required: the worker reads this flag through a raw pointer into State.
    state_->cancel = true;
    if (state_->worker.joinable()) state_->worker.join();
}

std::string RemoteConfigService::CachePath() const { return state_->cachePath; }

// Waits for the worker only. Its result has been posted but not applied, so Info and the callbacks
// change when the main thread runs its posted calls.
void RemoteConfigService::WaitIdle() {
    if (state_->worker.joinable()) state_->worker.join();
}

void RemoteConfigService::CheckDependencies(std::function<void(DependencyStatus)> done) {
    // Nothing to install on this platform: libcurl is linked in.
    MainThread::Post([done = std::move(done)] {
        if (done) done(DependencyStatus::Available);
    });
}

void RemoteConfigService::SetDefaults(ConfigMap defaults, std::function<void()> done) {
    auto& s = *state_;
    // Merges into the earlier defaults: after {a: 1, b: 2}, setting {b: 3} leaves a at 1 and b at
    // 3. The values count at once, before done is called.
    for (auto& [k, v] : defaults) s.defaults[k] = v.WithSource(ValueSource::Default);
    MainThread::Post([done = std::move(done)] {
        if (done) done();
    });
}

FetchInfo RemoteConfigService::Info() const { return state_->info; }

void RemoteConfigService::Fetch(double cacheExpirationSeconds, std::function<void(bool)> done) {
    auto& s = *state_;
    std::weak_ptr<State> weak = state_;
    // Joins the fetch already under way: the callback gets that fetch's result, and this call's
    // cache expiration is not used.
    if (s.info.lastFetchStatus == FetchStatus::Pending) {
        s.waiting.push_back(std::move(done));
        return;
    }
    s.waiting.push_back(std::move(done));
    auto postFinish = [weak](bool ok) {
        MainThread::Post([weak, ok] {
            if (auto st = weak.lock()) st->Finish(ok);
        });
    };

    if (s.opt.url.empty()) {
        s.info.lastFetchStatus = FetchStatus::Failure;
        Log::Info("Remote config: no URL set, so the fetch failed (offline); defaults stay");
        postFinish(false);
        return;
    }

    const double now = s.opt.wallClock();
    // Zero can never exceed an age, so negative, NaN and infinite expirations all force a
    // download.
    if (!std::isfinite(cacheExpirationSeconds) || cacheExpirationSeconds < 0) cacheExpirationSeconds = 0;
    const double age = now - s.cache.fetchTime;
    // A cache time in the future means the clock was set back: don't trust it.
    if (s.cache.valid && s.cache.urlKey == s.urlKey && age >= 0 && age < cacheExpirationSeconds) {
        s.fetched = s.cache.values;
        // Cached values also wait for Activate, which will then report a change.
        s.fetchedNew = true;
        s.info.lastFetchStatus = FetchStatus::Success;
        s.info.fetchTime = s.cache.fetchTime;
        Log::Info("Remote config: answered from the cache (fetched " + s.info.FetchTimeText() + ")");
        postFinish(true);
        return;
    }

    s.info.lastFetchStatus = FetchStatus::Pending;
    // Assigning to a thread that is still joinable would terminate the program, so even a finished
    // worker must be joined first.
    if (s.worker.joinable()) s.worker.join();  // the last one has already posted its result
    HttpGlobalInit();
    s.cancel = false;
    HttpGetOptions http;
    http.connectTimeout = s.opt.connectTimeout;
    http.totalTimeout = s.opt.totalTimeout;
    http.cancel = &s.cancel;
    // Everything is captured by copy, so apart from the cancel flag the worker touches no State.
    // The time is taken before the download, so a slow transfer makes the cache look slightly
    // older, never newer.
    s.worker = std::thread([weak, url = s.opt.url, http, cachePath = s.cachePath, urlKey = s.urlKey, now] {
        const std::string where = UrlForLog(url);
        HttpGetResult r = HttpGet(url, http);
        FetchOutcome out;
        if (r.ok) {
            out = ParseBody(r.body, where);
        } else {
            out.error = r.error;
        }
        if (out.ok) {
            Log::Info(fmt::format("Remote config: fetched {} values from {}", out.values.size(), where));
            // Written here to keep file work off the game thread. The join before each start means
            // this service has one writer at a time.
            if (!cachePath.empty()) {
                std::string err;
                if (!WriteCache(cachePath, CacheData{true, urlKey, now, out.values}, err))
                    Log::Warning("Remote config: cannot keep the cache: " + err);
            }
        } else if (r.error == "cancelled") {
            return;  // the service is going away
        } else {
            Log::Write(out.badContent ? LogLevel::Error : LogLevel::Warning,
                       "Remote config: fetch from " + where + " failed: " + out.error);
        }
        MainThread::Post([weak, out = std::move(out), urlKey, now]() mutable {
            auto st = weak.lock();
            if (!st) return;
            if (out.ok) {
                // Copied here and moved into the cache below; swapping the two would leave fetched
                // empty.
                st->fetched = out.values;
                st->fetchedNew = true;
                st->info.lastFetchStatus = FetchStatus::Success;
                st->info.fetchTime = now;
                st->cache = CacheData{true, urlKey, now, std::move(out.values)};
            } else {
                // Earlier fetched values, the cache and the last successful fetch time all stay as
                // they were.
                st->info.lastFetchStatus = FetchStatus::Failure;
            }
            // Called last, so that a callback that calls Info, Activate or Fetch already sees the
            // new state. The locked pointer keeps State alive even if a callback destroys the
            // service.
            st->Finish(out.ok);
        });
    });
}

void RemoteConfigService::Activate(std::function<void(bool)> done) {
    auto& s = *state_;
    bool changed = s.fetchedNew;
    if (changed) {
        // Replaces the whole set instead of merging, so a key the server no longer sends falls
        // back to its default.
        s.active = s.fetched;
        s.fetchedNew = false;
    }
    // Reports whether a fetched set was taken over, not whether any value differs. A second call
    // without a new fetch passes false.
    MainThread::Post([done = std::move(done), changed] {
        if (done) done(changed);
    });
}

// Returns a copy, so the caller's value stays as it is when Activate later swaps the set. An
// unknown key gives a default-constructed value.
ConfigValue RemoteConfigService::GetValue(std::string_view key) const {
    auto& s = *state_;
    if (auto it = s.active.find(key); it != s.active.end()) return it->second;
    if (auto it = s.defaults.find(key); it != s.defaults.end()) return it->second;
    return {};
}

}  // namespace pileup
