// ABTestManager against a loopback HTTP server on 127.0.0.1.
#include <atomic>

#include "GameServicesTest.h"
#include "TestSupport.h"
#include "WebSkip.h"
#include "platform/core/GameObject.h"
#include "progression/PlayerStats.h"
#include "services/StartupScene.h"

namespace pileup {
namespace {

using test::LoopbackServer;

// The two cooldowns are written as whole numbers here, which lets the test below check that they
// are reported as "75" and "45", with no decimal point added.
const char* kServed = R"({"costCoef": 1.3, "explosionStatCoef": 1.1, "extraMoneyCoef": 0.9,
                          "trafficStatCoef": 1.2, "firstAd": 75, "adCooldown": 45})";

// Runs the real start-up scene against a config source picked by each test. The tests name that
// source first and call StartServices afterwards, then follow progress through log lines and
// recorded analytics events.
class RemoteConfigComponentTest : public testing::GameServicesTest {
protected:
    void StartServices() {
        SceneManager::Register(0, "Startup", [] { BuildStartupScene(); });
        SceneManager::LoadScene(0);
    }
    // Counts attempts by their log line, not by network traffic: a fetch that fails or is answered
    // from the cache counts as well. Compare with server.Requests() to tell the two apart.
    int Fetches() const { return Log::Count("Fetching data..."); }
    // One full apply sends six ABTestValues events, one per key, so two rounds need 12. An apply
    // that stops half-way sends none and never makes this true.
    bool Applied(int reports = 1) const { return CountA("ABTestValues") >= 6 * reports; }
};

// Follows one good answer from the server to its three visible effects: upgrade prices, the static
// coefficients, and the events and log lines that report them.
TEST_F(RemoteConfigComponentTest, ServedValuesChangeEveryPriceAndAreReportedAsText) {
    PILEUP_SKIP_ON_WEB(web_skip::kServer);
    LoopbackServer server([] { return LoopbackServer::Response{200, kServed}; });
    UseRemoteConfig(server.Url());
    PlayerStatsDatabase& db = PlayerStatsDatabase::Asset();
    // Prices start from the built-in coefficient 1.17. Checking that first proves that the later
    // change comes from the served values.
    for (auto& s : db.playerStats)
        for (auto& c : s.upgradeCosts) ASSERT_FLOAT_EQ(c.CostAtt(), c.cost * 1.17f);

    StartServices();
    ASSERT_TRUE(RunUntil([&] { return Applied(); }));

    int prices = 0;
    for (auto& s : db.playerStats)
        for (auto& c : s.upgradeCosts) {
            // The price is worked out from the current coefficient when asked for: a base cost of
            // 100 gives 117 before the fetch and 130 after it.
            EXPECT_FLOAT_EQ(c.CostAtt(), c.cost * 1.3f);
            ++prices;
        }
    // Without this an empty database would pass, since the loops above would check nothing.
    EXPECT_GT(prices, 0);
    EXPECT_FLOAT_EQ(ABTestManager::explosionStatCoef, 1.1f);
    EXPECT_FLOAT_EQ(ABTestManager::extraMoneyCoef, 0.9f);
    EXPECT_FLOAT_EQ(ABTestManager::trafficStatCoef, 1.2f);
    EXPECT_EQ(ABTestManager::gameStartAdCooldownDuration, 75.f);
    EXPECT_EQ(ABTestManager::adCooldownDuration, 45.f);

    // The reports, in the order they are sent.
    const char* params[] = {"CostCoef",        "ExplosionStatCoef",           "ExtraMoneyCoef",
                            "TrafficStatCoef", "GameStartAdCooldownDuration", "AdCooldownDuration"};
    const char* texts[] = {"1.3", "1.1", "0.9", "1.2", "75", "45"};
    // Holds pointers into the recorded events, so no frame is run between filling this list and
    // the last use of it.
    std::vector<const AnalyticsAEvent*> reports;
    for (auto& e : a->Events())
        if (e.name == "ABTestValues") reports.push_back(&e);
    // Has to stop the test on a mismatch, because the loop below indexes six entries.
    ASSERT_EQ(reports.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        ASSERT_EQ(reports[i]->params.size(), 1u);
        EXPECT_EQ(reports[i]->params[0].name, params[i]);
        // std::get throws if the parameter holds a number, so this checks the type as well as the
        // text.
        EXPECT_EQ(std::get<std::string>(reports[i]->params[0].value), texts[i]);
    }
    EXPECT_EQ(CountInfo("Cost Coefficient: 1.3"), 1);
    EXPECT_EQ(CountInfo("Game Start Ad Cooldown Duration: 75"), 1);
    EXPECT_EQ(CountInfo("Ad Cooldown Duration: 45"), 1);
    const std::string important = "REMOTE CONFIGS FETCHED SUCCESSFULLY (DEFAULT VALUES)";
    EXPECT_EQ(ParamText(important, "not available"), "not available");
    EXPECT_EQ(b->Count(AnalyticsBEvent::Kind::Design, important), 1);
    EXPECT_TRUE(Log::Contains("Remote data loaded and ready (last fetch time "));
    EXPECT_EQ(server.Requests(), 1);
}

// A value that can't be converted ends the whole apply: keys before it keep their new values, keys
// after it are not looked at. With "lots" as the second key, cost becomes 1.25 while firstAd stays
// 3 although the body says 70.
TEST_F(RemoteConfigComponentTest, ABadValueStopsTheApplyAtItsKeyAndSendsNoReport) {
    PILEUP_SKIP_ON_WEB(web_skip::kServer);
    struct Case {
        const char* body;
        // Expected values after the broken apply. A key that was not reached shows its built-in
        // value: 1.17 for cost, 1 for the next three, 3 and 40 for the cooldowns. 1e300 is valid
        // JSON but too big for a float, so that row changes nothing.
        float cost, explosion, money, traffic, firstAd, cooldown;
    };
    // Keys are applied in the order cost, explosion, money, traffic, firstAd, adCooldown.
    const Case cases[] = {
        {R"({"costCoef": 1.25, "explosionStatCoef": 2, "extraMoneyCoef": 0.5, "trafficStatCoef": 1.5,
             "firstAd": 70, "adCooldown": 40.5})",
         1.25f, 2.f, 0.5f, 1.5f, 70.f, 40.f},
        {R"({"costCoef": 1.25, "explosionStatCoef": "lots", "firstAd": 70})", 1.25f, 1.f, 1.f, 1.f, 3.f, 40.f},
        {R"({"costCoef": 1.25, "firstAd": "75s"})", 1.25f, 1.f, 1.f, 1.f, 3.f, 40.f},
        {R"({"costCoef": 1e300})", 1.17f, 1.f, 1.f, 1.f, 3.f, 40.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The framework sets the fixture up once per test, so each row tears it down and sets it
        // up again by hand. Tear-down comes first because a set-up is already in force, and the
        // last set-up is matched by the framework's own tear-down.
        TearDown();
        SetUp();
        LoopbackServer server([&] { return LoopbackServer::Response{200, c.body}; });
        UseRemoteConfig(server.Url());
        StartServices();
        // Waits for the log line and not for Applied(), which would time out here because no
        // ABTestValues event is sent.
        ASSERT_TRUE(RunUntil([&] { return Log::Contains("Remote data loaded and ready"); }));
        // A few more frames give a late report the chance to appear before the zero counts are
        // checked.
        Frames(3);
        EXPECT_FLOAT_EQ(ABTestManager::costCoef, c.cost);
        EXPECT_FLOAT_EQ(ABTestManager::explosionStatCoef, c.explosion);
        EXPECT_FLOAT_EQ(ABTestManager::extraMoneyCoef, c.money);
        EXPECT_FLOAT_EQ(ABTestManager::trafficStatCoef, c.traffic);
        EXPECT_EQ(ABTestManager::gameStartAdCooldownDuration, c.firstAd);
        EXPECT_EQ(ABTestManager::adCooldownDuration, c.cooldown);
        EXPECT_EQ(CountA("ABTestValues"), 0);
        // With a start position of 0, rfind can match only at the beginning, so this is a "starts
        // with" test.
        for (auto& e : b->Events()) EXPECT_EQ(e.name.rfind("Cost Coefficient", 0), std::string::npos);
        EXPECT_TRUE(Log::Contains("Remote config value of", LogLevel::Error));
        // Reached before the apply, so it is still sent.
        EXPECT_EQ(CountA("REMOTE CONFIGS FETCHED SUCCESSFULLY (DEFAULT VALUES)"), 1);
    }
}

// A value that converts but is outside its sane range is refused on its own: one error line
// naming it, its current value kept, the other keys applied and reported.
TEST_F(RemoteConfigComponentTest, AValueOutsideItsRangeIsRefusedAloneAndTheOthersApply) {
    PILEUP_SKIP_ON_WEB(web_skip::kServer);
    struct Case {
        const char* body;
        const char* refused;
        // The rows leave out the explosion and traffic keys. A key absent from the answer is no
        // error: its coefficient stays at 1 and adds no refusal line.
        float cost, money, firstAd, cooldown;
    };
    const Case cases[] = {
        {R"({"costCoef": -1000, "extraMoneyCoef": 2, "firstAd": 70, "adCooldown": 30})", "costCoef", 1.17f, 2.f, 70.f, 30.f},
        {R"({"costCoef": 0, "extraMoneyCoef": 2, "firstAd": 70, "adCooldown": 30})", "costCoef", 1.17f, 2.f, 70.f, 30.f},
        {R"({"costCoef": 1.5, "extraMoneyCoef": -5, "firstAd": 70, "adCooldown": 30})", "extraMoneyCoef", 1.5f, 1.f, 70.f, 30.f},
        {R"({"costCoef": 1.5, "extraMoneyCoef": 1e30, "firstAd": 70, "adCooldown": 30})", "extraMoneyCoef", 1.5f, 1.f, 70.f, 30.f},
        {R"({"costCoef": 1.5, "extraMoneyCoef": 2, "firstAd": -1, "adCooldown": 30})", "firstAd", 1.5f, 2.f, 60.f, 30.f},
        {R"({"costCoef": 1.5, "extraMoneyCoef": 2, "firstAd": 70, "adCooldown": 99999999})", "adCooldown", 1.5f, 2.f, 70.f, 40.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        TearDown();
        SetUp();
        LoopbackServer server([&] { return LoopbackServer::Response{200, c.body}; });
        UseRemoteConfig(server.Url());
        StartServices();
        // Six reports arrive even with one key refused, so Applied() is a valid wait here, unlike
        // for values that fail to convert.
        ASSERT_TRUE(RunUntil([&] { return Applied(); }));
        EXPECT_FLOAT_EQ(ABTestManager::costCoef, c.cost);
        EXPECT_FLOAT_EQ(ABTestManager::extraMoneyCoef, c.money);
        // The first-launch cooldown becomes the registered 60 s when its remote value is refused.
        EXPECT_EQ(ABTestManager::gameStartAdCooldownDuration, c.firstAd);
        EXPECT_EQ(ABTestManager::adCooldownDuration, c.cooldown);
        EXPECT_FLOAT_EQ(ABTestManager::explosionStatCoef, 1.f);
        int refusals = 0;
        for (auto& l : Log::Lines())
            if (l.level == LogLevel::Error && l.text.find("Remote config value of") != std::string::npos) {
                ++refusals;
                // The quotes are part of the search, so the name has to match as a whole key and
                // not as a piece of a longer one.
                EXPECT_NE(l.text.find(std::string("\"") + c.refused + "\""), std::string::npos) << l.text;
            }
        EXPECT_EQ(refusals, 1);
        EXPECT_EQ(CountA("ABTestValues"), 6);
    }
}

// Covers the different ways to fail: no address, nothing listening, a good status with a body that
// isn't JSON, and an error status whose body is valid JSON. The last one shows that the status
// alone is enough to reject an answer.
TEST_F(RemoteConfigComponentTest, AFailedFetchLeavesTheBuiltInValues) {
    PILEUP_SKIP_ON_WEB(web_skip::kServer);
    LoopbackServer notJson([] { return LoopbackServer::Response{200, "<html>maintenance</html>"}; });
    LoopbackServer error([] { return LoopbackServer::Response{503, "{}"}; });
    const std::string urls[] = {
        "",  // offline
        "http://127.0.0.1:" + std::to_string(LoopbackServer::DeadPort()) + "/config.json",
        notJson.Url(),
        error.Url(),
    };
    for (const std::string& url : urls) {
        SCOPED_TRACE(url.empty() ? "offline" : url);
        TearDown();
        SetUp();
        UseRemoteConfig(url);
        StartServices();
        ASSERT_TRUE(RunUntil([&] { return rc->Info().lastFetchStatus == FetchStatus::Failure; }));
        Frames(5);
        // A failure is not retried at once; the next attempt belongs to the timer tested further
        // down.
        EXPECT_EQ(Fetches(), 1);
        EXPECT_FLOAT_EQ(ABTestManager::costCoef, 1.17f);
        EXPECT_FLOAT_EQ(ABTestManager::explosionStatCoef, 1.f);
        // Stays 3, not the registered 60 that a refused value falls back to, because a failed
        // fetch never gets as far as applying anything.
        EXPECT_EQ(ABTestManager::gameStartAdCooldownDuration, 3.f);
        EXPECT_EQ(ABTestManager::adCooldownDuration, 40.f);
        EXPECT_EQ(CountA("ABTestValues"), 0);
        EXPECT_EQ(CountA("REMOTE CONFIGS FETCHED SUCCESSFULLY (DEFAULT VALUES)"), 0);
        EXPECT_FALSE(Log::Contains("Remote data loaded and ready"));
    }
}

TEST_F(RemoteConfigComponentTest, ASlowServerDoesNotHoldUpFrames) {
    PILEUP_SKIP_ON_WEB(web_skip::kServer);
    LoopbackServer server([] { return LoopbackServer::Response{200, kServed, 1.5}; });
    UseRemoteConfig(server.Url());
    StartServices();
    // The fetch starts some frames after the scene, so this looks for its log line for up to 20
    // frames instead of relying on an exact one.
    for (int i = 0; i < 20 && Fetches() == 0; ++i) Frames(1);
    ASSERT_EQ(Fetches(), 1);
    const auto frame = Time::frameCount();
    Frames(60);  // while the server sits on the request
    EXPECT_EQ(Time::frameCount(), frame + 60);
    // Still Pending after 60 frames means that no frame waited for the reply. The server's delay
    // has to outlast those frames, or this check fails.
    EXPECT_EQ(rc->Info().lastFetchStatus, FetchStatus::Pending);
    EXPECT_FLOAT_EQ(ABTestManager::costCoef, 1.17f);
    ASSERT_TRUE(RunUntil([&] { return Applied(); }));
    EXPECT_FLOAT_EQ(ABTestManager::costCoef, 1.3f);
}

TEST_F(RemoteConfigComponentTest, FetchesAgainAt120SecondsOfGameTimeEvenAfterAFailure) {
    PILEUP_SKIP_ON_WEB(web_skip::kServer);
    std::atomic<int> served{0};
    LoopbackServer server([&] {
        // The first request gets an error and later ones the real values, so the apply can come
        // only from the second fetch.
        return ++served == 1 ? LoopbackServer::Response{503, "{}"} : LoopbackServer::Response{200, kServed};
    });
    UseRemoteConfig(server.Url());
    StartServices();
    ASSERT_TRUE(RunUntil([&] { return rc->Info().lastFetchStatus == FetchStatus::Failure; }));
    Time::SetTimeScale(0.5f);  // the wait is on the game clock
    // At half speed, 119 game seconds take about 238 real ones. A timer on real time would have
    // fired long before this, and the count below would be 2.
    GameSeconds(119.0 - Time::timeAsDouble());
    EXPECT_EQ(Fetches(), 1);
    EXPECT_EQ(CountA("ABTestValues"), 0);
    ASSERT_TRUE(RunUntil([&] { return Applied(); }, 200));
    EXPECT_GE(Time::timeAsDouble(), 120.0);
    EXPECT_EQ(Fetches(), 2);
    // The failed answer was not cached, so the second fetch goes to the server, unlike in the next
    // test.
    EXPECT_EQ(server.Requests(), 2);
    EXPECT_FLOAT_EQ(ABTestManager::costCoef, 1.3f);
}

TEST_F(RemoteConfigComponentTest, TheSecondFetchReportsAgainFromTheCache) {
    PILEUP_SKIP_ON_WEB(web_skip::kServer);
    LoopbackServer server([] { return LoopbackServer::Response{200, kServed}; });
    UseRemoteConfig(server.Url());
    StartServices();
    ASSERT_TRUE(RunUntil([&] { return Applied(); }));
    // A later scene brings in another copy: it removes itself and fetches nothing.
    GameObject::Create("late")->AddComponent<ABTestManager>();
    GameSeconds(121.0 - Time::timeAsDouble());
    // Two rounds make 12 reports: values served from the cache are applied and reported again like
    // fresh ones.
    ASSERT_TRUE(RunUntil([&] { return Applied(2); }, 10));
    EXPECT_EQ(Fetches(), 2);
    EXPECT_EQ(server.Requests(), 1) << "the second fetch is inside the 10-minute cache";
    EXPECT_EQ(CountInfo("Cost Coefficient: 1.3"), 2);
    EXPECT_EQ(static_cast<int>(FindObjectsOfType<ABTestManager>().size()), 1);
}

// Dependencies never found: the service stays unused, and the timed fetch says so.
class UnavailableRemoteConfig final : public IRemoteConfig {
public:
    // The answer is posted to the main thread's queue and not given inside the call, so the caller
    // has to cope with hearing it later.
    void CheckDependencies(std::function<void(DependencyStatus)> done) override {
        MainThread::Post([done] { done(DependencyStatus::Unavailable); });
    }
    void SetDefaults(ConfigMap, std::function<void()>) override { ++calls; }
    void Fetch(double, std::function<void(bool)>) override { ++calls; }
    FetchInfo Info() const override { return {}; }
    void Activate(std::function<void(bool)>) override { ++calls; }
    ConfigValue GetValue(std::string_view) const override { return {}; }
    // Counts the calls that would change or use the service. The dependency check and the two
    // const queries are left out, so reading from the service would not show here.
    int calls = 0;
};

TEST_F(RemoteConfigComponentTest, MissingDependenciesLeaveTheServiceUnused) {
    auto fake = std::make_shared<UnavailableRemoteConfig>();
    // Lets go of the fixture's own service before the fake takes its place. rc is null from here
    // on, so this test can't wait on rc->Info().
    rc.reset();
    Services::SetRemoteConfig(fake);
    StartServices();
    Frames(5);
    EXPECT_EQ(Log::Count("Remote Config is not safe to use"), 1);
    EXPECT_TRUE(ABTestManager::instance->app.empty());
    // Passes the 120-second mark, where the timed fetch logs an error in place of "Fetching
    // data...".
    GameSeconds(121.0);
    EXPECT_TRUE(Log::Contains("Remote Config was used before it was initialised", LogLevel::Error));
    EXPECT_EQ(Fetches(), 0);
    EXPECT_EQ(fake->calls, 0);
    // Stays at 3 and not 60, since the defaults that hold the 60 are not registered without a
    // usable service.
    EXPECT_EQ(ABTestManager::gameStartAdCooldownDuration, 3.f);
}

}  // namespace
}  // namespace pileup
