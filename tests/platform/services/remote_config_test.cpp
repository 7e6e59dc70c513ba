/*
 * Drives the remote config service from defaults through fetch to activation, against a loopback
 * HTTP server, file URLs or no URL. A fetch is finished by a worker and its completion is queued
 * for the game thread, so tests call WaitIdle and then MainThread::Drain before they look at the
 * answer. Fetched values stay aside until Activate, and a failed fetch leaves the active ones
 * alone. The wall clock is injected, so tests set the age of the cache instead of waiting. The
 * cache lies in the data dir, so a second service on the same folder stands for a restart.
 */
#include "platform/services/RemoteConfig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

#if !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

#include "TestSupport.h"
#include "WebSkip.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"

namespace pileup {
namespace {

using test::LoopbackServer;

// The game's own defaults, registered as floats.
ConfigMap GameDefaults() {
    // The f suffix matters: as a double, 1.17f is 1.16999995..., so these defaults test that a
    // float's short text survives the way through the service.
    return {{"firstAd", 60.f},          {"adCooldown", 40.f},    {"costCoef", 1.17f},
            {"explosionStatCoef", 1.f}, {"extraMoneyCoef", 1.f}, {"trafficStatCoef", 1.f}};
}

class RemoteConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs what earlier tests left in the queue, so their callbacks do not land in the middle
        // of this one.
        MainThread::Drain();
        Log::Clear();
        Log::SetEcho(false);
    }
    void TearDown() override { Log::SetEcho(true); }

    RemoteConfigOptions Options(const std::string& url) {
        RemoteConfigOptions o;
        o.url = url;
        o.dataDir = dir.Path();
        o.connectTimeout = 2.0;
        o.totalTimeout = 2.0;
        // Reads the member at each call, so a test that moves the clock also moves it for a
        // service that already exists.
        o.wallClock = [this] { return clock.load(); };
        return o;
    }

    // Fetch, wait for the worker, deliver on the "game thread"; returns the completion's answer.
    std::optional<bool> FetchNow(RemoteConfigService& rc, double expiration = 600) {
        // Stays empty if the completion never ran, which callers can tell from a fetch answered
        // with false.
        std::optional<bool> result;
        rc.Fetch(expiration, [&](bool ok) { result = ok; });
        // The order matters: a Drain before the worker is done could find the queue still empty
        // and miss the completion.
        rc.WaitIdle();
        MainThread::Drain();
        return result;
    }

    void Activate(RemoteConfigService& rc) {
        rc.Activate();
        MainThread::Drain();
    }

    test::ScratchDir dir;
    // Atomic, so that a service's worker can read it while the test sets it.
    std::atomic<double> clock{1'700'000'000.0};
};

TEST_F(RemoteConfigTest, FloatDefaultsReadBackAsShortTexts) {
    RemoteConfigService rc(Options(""));
    bool registered = false;
    rc.SetDefaults(GameDefaults(), [&] { registered = true; });
    EXPECT_FALSE(registered);  // continuations only run on the game thread
    MainThread::Drain();
    EXPECT_TRUE(registered);

    EXPECT_EQ(rc.GetValue("firstAd").StringValue(), "60");
    EXPECT_EQ(rc.GetValue("firstAd").LongValue(), 60);
    EXPECT_EQ(rc.GetValue("adCooldown").LongValue(), 40);
    EXPECT_EQ(rc.GetValue("costCoef").StringValue(), "1.17");
    // Equal to the double 1.17, which a plain widening of 1.17f would not be: the number comes
    // from the text "1.17".
    EXPECT_DOUBLE_EQ(*rc.GetValue("costCoef").DoubleValue(), 1.17);
    EXPECT_EQ(rc.GetValue("costCoef").Source(), ValueSource::Default);

    // A key with neither a served value nor a default still gives a value object, with an empty
    // text and no number.
    ConfigValue unknown = rc.GetValue("nope");
    EXPECT_EQ(unknown.Source(), ValueSource::Static);
    EXPECT_EQ(unknown.StringValue(), "");
    EXPECT_FALSE(unknown.DoubleValue());

    std::optional<DependencyStatus> dep;
    rc.CheckDependencies([&](DependencyStatus s) { dep = s; });
    MainThread::Drain();
    EXPECT_EQ(dep, DependencyStatus::Available);
}

TEST_F(RemoteConfigTest, ServedValuesBecomeActiveOnlyAfterActivate) {
    PILEUP_SKIP_ON_WEB(web_skip::kServer);
    // Mixes plain numbers, quoted numbers, a text and a bool with an object and a null. The last
    // two cannot be used as values and must be dropped one by one, without failing the rest of the
    // response.
    LoopbackServer server([] {
        return LoopbackServer::Response{200, R"({"costCoef": 1.3, "firstAd": 75, "adCooldown": "40.5",
            "name": "blue", "enabled": true, "textNumber": "2.5", "nested": {"a": 1}, "nothing": null})"};
    });
    RemoteConfigService rc(Options(server.Url()));
    rc.SetDefaults(GameDefaults());
    MainThread::Drain();
    EXPECT_EQ(rc.Info().lastFetchStatus, FetchStatus::NoFetchYet);
    EXPECT_EQ(rc.Info().FetchTimeText(), "never");

    EXPECT_EQ(FetchNow(rc), true);
    FetchInfo info = rc.Info();
    EXPECT_EQ(info.lastFetchStatus, FetchStatus::Success);
    // Exact, because the time comes from the injected clock, which stands still during the fetch.
    EXPECT_DOUBLE_EQ(info.fetchTime, clock.load());
    EXPECT_EQ(info.FetchTimeText(), "2023-11-14 22:13:20 UTC");
    // Fetched, not yet active.
    EXPECT_EQ(rc.GetValue("costCoef").Source(), ValueSource::Default);

    // Starts as false, so a callback that never ran would fail the check below.
    bool changed = false;
    rc.Activate([&](bool c) { changed = c; });
    MainThread::Drain();
    EXPECT_TRUE(changed);

    // An empty number or whole means that the value does not read as that kind. 40.5 is a number
    // but not a whole one, and true reads as 1 but has no whole reading.
    struct Case {
        const char* key;
        const char* text;
        std::optional<double> number;
        std::optional<std::int64_t> whole;
        ValueSource source;
    };
    const Case cases[] = {
        {"costCoef", "1.3", 1.3, std::nullopt, ValueSource::Remote},
        {"firstAd", "75", 75, 75, ValueSource::Remote},
        {"adCooldown", "40.5", 40.5, std::nullopt, ValueSource::Remote},  // not a whole number
        {"name", "blue", std::nullopt, std::nullopt, ValueSource::Remote},
        {"enabled", "true", 1, std::nullopt, ValueSource::Remote},
        {"textNumber", "2.5", 2.5, std::nullopt, ValueSource::Remote},
        {"explosionStatCoef", "1", 1, 1, ValueSource::Default},  // not served: default stays
        {"nested", "", std::nullopt, std::nullopt, ValueSource::Static},
        {"nothing", "", std::nullopt, std::nullopt, ValueSource::Static},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ConfigValue v = rc.GetValue(c.key);
        EXPECT_EQ(v.StringValue(), c.text);
        EXPECT_EQ(v.DoubleValue(), c.number);
        EXPECT_EQ(v.LongValue(), c.whole);
        EXPECT_EQ(v.Source(), c.source);
    }
    // Dropped keys are named in the log, so whoever edits the served file can find them.
    EXPECT_TRUE(Log::Contains("key \"nested\"", LogLevel::Warning));
    EXPECT_TRUE(Log::Contains("key \"nothing\"", LogLevel::Warning));

    // Nothing new to activate a second time.
    rc.Activate([&](bool c) { changed = c; });
    MainThread::Drain();
    EXPECT_FALSE(changed);
}

TEST_F(RemoteConfigTest, UnusableResponsesFailTheFetchAndKeepValues) {
    PILEUP_SKIP_ON_WEB(web_skip::kServer);
    struct Case {
        const char* name;
        int status;
        const char* body;
        const char* logged;
    };
    // The body with status 500 is a usable config on purpose: if the status were ignored, costCoef
    // would become 9.
    const Case cases[] = {
        {"array", 200, "[1, 2]", "is a JSON array"},
        {"text", 200, "\"costCoef\"", "is a JSON string"},
        {"number", 200, "1.3", "is a JSON number"},
        {"garbage", 200, "costCoef=1.3", "not JSON"},
        {"empty", 200, "", "not JSON"},
        {"truncated", 200, "{\"costCoef\": 1.", "not JSON"},
        {"server error", 500, "{\"costCoef\": 9}", "HTTP status 500"},
        {"not found", 404, "{}", "HTTP status 404"},
    };
    // The lock is needed because the server answers on another thread while the test swaps the
    // response. Both objects are declared before the server, whose handler uses them, so they
    // outlive it.
    std::mutex m;
    LoopbackServer::Response current;
    LoopbackServer server([&] {
        std::lock_guard lock(m);
        return current;
    });
    RemoteConfigService rc(Options(server.Url()));
    rc.SetDefaults(GameDefaults());
    {
        std::lock_guard lock(m);
        current = {200, R"({"costCoef": 1.25})"};
    }
    // Expiration 0 sends each fetch to the server; with the usual 600 s the cache of this good
    // fetch would answer the bad cases. 1.25 differs from the default 1.17, so a fall back to
    // defaults would show too.
    ASSERT_EQ(FetchNow(rc, 0), true);
    Activate(rc);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(m);
            current = {c.status, c.body};
        }
        // Several cases expect the same message, so a line left from the case before must not
        // satisfy this one.
        Log::Clear();
        EXPECT_EQ(FetchNow(rc, 0), false);
        EXPECT_EQ(rc.Info().lastFetchStatus, FetchStatus::Failure);
        EXPECT_TRUE(Log::Contains(c.logged)) << "log should say: " << c.logged;
        // Activating after a failed fetch must not bring in anything from the bad response.
        Activate(rc);
        EXPECT_EQ(rc.GetValue("costCoef").StringValue(), "1.25");  // the last good fetch stays active
    }
}

TEST_F(RemoteConfigTest, NoUrlFailsAsOffline) {
    RemoteConfigService rc(Options(""));
    rc.SetDefaults(GameDefaults());
    // The completion still comes, with false, so a caller waiting for it is not left hanging
    // without a URL.
    EXPECT_EQ(FetchNow(rc), false);
    EXPECT_EQ(rc.Info().lastFetchStatus, FetchStatus::Failure);
    EXPECT_TRUE(Log::Contains("offline"));
    EXPECT_EQ(rc.GetValue("costCoef").Source(), ValueSource::Default);
}

TEST_F(RemoteConfigTest, ServerDownFailsAndDefaultsStay) {
    PILEUP_SKIP_ON_WEB(web_skip::kServer);
    // Nothing listens on the dead port, so the connection is refused. The message is matched as
    // "onnect" so that a capital or a small c fits.
    RemoteConfigService rc(Options("http://127.0.0.1:" + std::to_string(LoopbackServer::DeadPort()) + "/c.json"));
    rc.SetDefaults(GameDefaults());
    EXPECT_EQ(FetchNow(rc), false);
    EXPECT_EQ(rc.Info().lastFetchStatus, FetchStatus::Failure);
    // Refused at once, not a timeout.
    EXPECT_TRUE(Log::Contains("onnect", LogLevel::Warning));
    EXPECT_FALSE(Log::Contains("timed out"));
    Activate(rc);
    EXPECT_EQ(rc.GetValue("costCoef").StringValue(), "1.17");
    EXPECT_EQ(rc.GetValue("firstAd").LongValue(), 60);
}

TEST_F(RemoteConfigTest, SlowServerTimesOutWithoutBlockingTheCaller) {
    PILEUP_SKIP_ON_WEB(web_skip::kServer);
    LoopbackServer server([] { return LoopbackServer::Response{200, R"({"costCoef": 2})", 30.0}; });
    RemoteConfigOptions o = Options(server.Url());
    // Far below the server's delay of 30 s, so the timeout ends the request and the test stays
    // short.
    o.totalTimeout = 0.3;
    RemoteConfigService rc(o);
    rc.SetDefaults(GameDefaults());
    MainThread::Drain();

    std::optional<bool> result;
    rc.Fetch(600, [&](bool ok) { result = ok; });
    // Fetch returned while the server is still sitting on the request.
    EXPECT_EQ(rc.Info().lastFetchStatus, FetchStatus::Pending);
    MainThread::Drain();
    // Tests the optional, not the bool in it: no answer has come yet. The checks after WaitIdle
    // ask for an answer that is false.
    EXPECT_FALSE(result);

    // A second fetch meanwhile rides along with the first.
    std::optional<bool> second;
    rc.Fetch(600, [&](bool ok) { second = ok; });

    rc.WaitIdle();
    MainThread::Drain();
    EXPECT_EQ(result, false);
    EXPECT_EQ(second, false);
    // Both completions were answered, yet the server saw one request.
    EXPECT_EQ(server.Requests(), 1);
    EXPECT_EQ(rc.Info().lastFetchStatus, FetchStatus::Failure);
    EXPECT_TRUE(Log::Contains("timed out", LogLevel::Warning));
    Activate(rc);
    EXPECT_EQ(rc.GetValue("costCoef").StringValue(), "1.17");
}

TEST_F(RemoteConfigTest, DestroyedWhileFetchingNeverCallsBack) {
    PILEUP_SKIP_ON_WEB(web_skip::kServer);
    LoopbackServer server([] { return LoopbackServer::Response{200, "{}", 30.0}; });
    bool called = false;
    {
        // The service is destroyed at the end of this block while its request is still waiting on
        // the server.
        RemoteConfigService rc(Options(server.Url()));
        rc.Fetch(0, [&](bool) { called = true; });
    }
    // A completion left in the queue by the destroyed service would run here and set called.
    MainThread::Drain();
    EXPECT_FALSE(called);
}

TEST_F(RemoteConfigTest, CacheExpirationHoldsAcrossRestarts) {
    PILEUP_SKIP_ON_WEB(web_skip::kServer);
    std::atomic<double> served{1.3};
    // std::to_string serves 1.300000 and not 1.3, which is why this test compares costCoef as a
    // number and not as a text.
    LoopbackServer server([&] { return LoopbackServer::Response{200, "{\"costCoef\": " + std::to_string(served.load()) + "}"}; });
    const double firstFetch = clock.load();
    {
        RemoteConfigService rc(Options(server.Url()));
        ASSERT_EQ(FetchNow(rc), true);
        EXPECT_EQ(server.Requests(), 1);
    }
    // The server now has another value, so an unwanted request would show in costCoef as well as
    // in the request count.
    served = 1.5;

    // Restart five minutes later: the 10-minute cache answers, without a request.
    clock = firstFetch + 300;
    {
        RemoteConfigService rc(Options(server.Url()));
        rc.SetDefaults(GameDefaults());
        // 300 s is within the default expiration of 600 s. The completion answers true for the
        // cache just as for a real fetch.
        EXPECT_EQ(FetchNow(rc), true);
        EXPECT_EQ(server.Requests(), 1);
        EXPECT_EQ(rc.Info().lastFetchStatus, FetchStatus::Success);
        // The time of the original request, not of this call: otherwise each restart would renew
        // the cache and it would never expire.
        EXPECT_DOUBLE_EQ(rc.Info().fetchTime, firstFetch);
        Activate(rc);
        EXPECT_DOUBLE_EQ(*rc.GetValue("costCoef").DoubleValue(), 1.3);
        // A value from the cache still counts as remote.
        EXPECT_EQ(rc.GetValue("costCoef").Source(), ValueSource::Remote);
    }

    // Another restart after the expiration: fetched again.
    clock = firstFetch + 601;
    {
        RemoteConfigService rc(Options(server.Url()));
        // 601 s is past the expiration of 600 s, so this goes to the server as the second request.
        EXPECT_EQ(FetchNow(rc), true);
        EXPECT_EQ(server.Requests(), 2);
        EXPECT_DOUBLE_EQ(rc.Info().fetchTime, firstFetch + 601);
        Activate(rc);
        EXPECT_DOUBLE_EQ(*rc.GetValue("costCoef").DoubleValue(), 1.5);
    }

    // A cache from another URL, or from "the future" (the clock was set back), is not used.
    {
        // The clock has not moved since the last fetch, so the cache is fresh and only the URL
        // differs.
        RemoteConfigService rc(Options(server.Url("/other.json")));
        EXPECT_EQ(FetchNow(rc), true);
        EXPECT_EQ(server.Requests(), 3);
    }
    clock = firstFetch;
    {
        // The cache was written at firstFetch + 601, so its age is now -601 s. A plain check for
        // less than 600 would accept it until the clock caught up.
        RemoteConfigService rc(Options(server.Url("/other.json")));
        EXPECT_EQ(FetchNow(rc), true);
        EXPECT_EQ(server.Requests(), 4);
    }
}

TEST_F(RemoteConfigTest, UnreadableCacheIsIgnored) {
    PILEUP_SKIP_ON_WEB(web_skip::kServer);
    LoopbackServer server([] { return LoopbackServer::Response{200, R"({"costCoef": 1.4})"}; });
    {
        // Written before the service is built, because the constructor already reads the cache, as
        // the warning checked right after it shows. The block closes the file, so its text is on
        // disk by then.
        std::ofstream f(dir.File("remote-config-cache.json"));
        f << "{\"url\": 3";
    }
    RemoteConfigService rc(Options(server.Url()));
    EXPECT_TRUE(Log::Contains("ignoring the cache", LogLevel::Warning));
    EXPECT_EQ(FetchNow(rc), true);
    EXPECT_EQ(server.Requests(), 1);
    Activate(rc);
    EXPECT_EQ(rc.GetValue("costCoef").StringValue(), "1.4");
}

TEST_F(RemoteConfigTest, FileUrlsWork) {
    PILEUP_SKIP_ON_WEB(web_skip::kFileUrl);
    {
        std::ofstream f(dir.File("served.json"));
        // One plain and one quoted number; both must be readable as numbers after activation.
        f << R"({"firstAd": 75, "costCoef": "1.3"})";
    }
    RemoteConfigService rc(Options("file://" + dir.File("served.json")));
    EXPECT_EQ(FetchNow(rc, 0), true);
    Activate(rc);
    EXPECT_EQ(rc.GetValue("firstAd").StringValue(), "75");
    EXPECT_DOUBLE_EQ(*rc.GetValue("costCoef").DoubleValue(), 1.3);

    RemoteConfigService missing(Options("file://" + dir.File("missing.json")));
    // A file that is not there fails the fetch like a server that is down.
    EXPECT_EQ(FetchNow(missing, 0), false);
}

#if !defined(__EMSCRIPTEN__)
// libcurl is not linked but opened by the first fetch: a start-up with no remote config set
// does not load it and the libraries it needs.
TEST_F(RemoteConfigTest, CurlIsOpenedByTheFirstFetchOnly) {
    {
        // The threadsafe style starts the child's test from the top, so this file is written there
        // too before the checked statement runs.
        std::ofstream f(dir.File("served.json"));
        f << R"({"firstAd": 75})";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no earlier test opened it
    auto loaded = [] {
        // RTLD_NOLOAD gives a handle only if the library is already in the process, so asking does
        // not load it. A handle obtained this way adds a reference, which dlclose gives back.
        void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
        if (lib) dlclose(lib);
        return lib != nullptr;
    };
    // The child exits with 0 only if all five observations hold, and prints them first so that a
    // failure shows which one did not.
    EXPECT_EXIT(
        {
            const bool atStart = loaded();
            RemoteConfigService offline(Options(""));
            const bool offlineFailed = FetchNow(offline) == false;
            const bool afterOffline = loaded();
            RemoteConfigService rc(Options("file://" + dir.File("served.json")));
            const bool fetched = FetchNow(rc, 0) == true;
            const bool afterFetch = loaded();
            std::fprintf(stderr, "at start %d, offline failed %d, after it %d, fetched %d, after it %d\n", atStart, offlineFailed,
                         afterOffline, fetched, afterFetch);
            std::exit(!atStart && offlineFailed && !afterOffline && fetched && afterFetch ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

TEST_F(RemoteConfigTest, OtherProtocolsAreRefused) {
    RemoteConfigService rc(Options("ftp://127.0.0.1/config.json"));
    // A scheme the service does not take ends as any failed fetch does: the completion comes, with
    // false.
    EXPECT_EQ(FetchNow(rc, 0), false);
    EXPECT_EQ(rc.Info().lastFetchStatus, FetchStatus::Failure);
}

TEST(ConfigNumberTest, OnlyWholeDecimalTextsAreNumbers) {
    struct Case {
        const char* text;
        std::optional<double> number;
    };
    // The whole text has to be the number. strtod alone would skip the space in " 1", stop before
    // the x of "1.3x" and accept inf and nan; here these give no number, while a sign and an
    // exponent are fine.
    const Case cases[] = {{"1.3", 1.3},           {"-2", -2},           {"1e3", 1000},         {"", std::nullopt},
                          {"1.3x", std::nullopt}, {" 1", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
                          {"abc", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(ParseConfigNumber(c.text), c.number) << c.text;
}

}  // namespace
}  // namespace pileup
