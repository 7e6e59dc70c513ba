// AnalyticsEventsManager, RichEventsManager and CheatDetectionHandler on in-memory sinks.
#include <stdexcept>

#include "GameServicesTest.h"
#include "platform/core/GameObject.h"
#include "progression/Levels.h"
#include "services/CheatDetectionHandler.h"
#include "services/RichEventsManager.h"

namespace pileup {
namespace {

using Kind = AnalyticsBEvent::Kind;

// The sinks set up by the base class keep every event in memory, and tests read them back in the
// order sent. SetUp runs no frame, so tests that depend on one call Frames(1) themselves.
class AnalyticsComponentTest : public testing::GameServicesTest {
protected:
    void SetUp() override {
        GameServicesTest::SetUp();
        GameObject* go = GameObject::Create("AnalyticsEventsManager");
        manager = go->AddComponent<AnalyticsEventsManager>();
        go->AddComponent<CheatDetectionHandler>();
        rich = GameObject::Create("RichEventsManager")->AddComponent<RichEventsManager>();
    }

    // The pointers lead into the sink's own list, so use them before sending more events or
    // calling b->Clear().
    std::vector<const AnalyticsBEvent*> Design() const {
        std::vector<const AnalyticsBEvent*> out;
        for (auto& e : b->Events())
            if (e.kind == Kind::Design) out.push_back(&e);
        return out;
    }

    // An empty optional stands for a figure the network did not supply, which is different from
    // zero. The instance name is built from the unit: "banner" gives "house-banner".
    static AdImpression Impression(const char* unit, std::optional<double> revenue, std::optional<double> lifetime) {
        AdImpression i;
        i.adUnit = unit;
        i.adNetwork = "house";
        i.instanceName = std::string("house-") + unit;
        i.revenue = revenue;
        i.lifetimeRevenue = lifetime;
        return i;
    }

    AnalyticsEventsManager* manager = nullptr;
    RichEventsManager* rich = nullptr;
};

TEST_F(AnalyticsComponentTest, ALevelIsReportedOnceThenOnlyNamedAsARepeat) {
    PlayerPrefs::SetInt("interstitial_video_richevent", 4);
    PlayerPrefs::SetInt("rewarded_video_richevent", 2);
    PlayerPrefs::SetFloat("LTV_richevent", 0.0123f);
    PlayerPrefs::SetFloat("CumulativePlaytime", 50.f);
    AnalyticsEventsManager::sessionPlaytime = 9.9f;  // 59.9 s in all: reported as 59

    manager->SendLevelCompletedEvent(3);
    EXPECT_EQ(PlayerPrefs::GetInt("level 3 event"), 1);
    // Play time and revenue each go out as an event of their own under this name. The detailed
    // event checked below is "LevelCompleted", without the space, so the two names are counted
    // separately.
    ASSERT_EQ(CountA("Level Completed"), 2);
    EXPECT_EQ(ParamText("Level Completed", "Level 3 Playtime:"), "59");
    EXPECT_EQ(ParamText("Level Completed", "Level 3 LTV:"), "0.0123");

    ASSERT_EQ(CountA("LevelCompleted"), 1);
    // Index 2, because the two simple events are sent first.
    const AnalyticsAEvent& detailed = a->Events()[2];
    ASSERT_EQ(detailed.name, "LevelCompleted");
    ASSERT_EQ(detailed.params.size(), 5u);
    const char* names[] = {"LevelNo", "LTV", "CumulativePlaytime", "interstitialWatched", "rewardedWatched"};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(detailed.params[i].name, names[i]);
    EXPECT_EQ(std::get<std::string>(detailed.params[0].value), "3");
    // Widening 0.0123f directly would give a slightly different double, so this exact comparison
    // fails if the conversion through the printed form is dropped.
    EXPECT_EQ(std::get<double>(detailed.params[1].value), 0.0123);  // the number the float prints as
    EXPECT_EQ(std::get<std::int64_t>(detailed.params[2].value), 59);
    EXPECT_EQ(std::get<std::int64_t>(detailed.params[3].value), 4);
    EXPECT_EQ(std::get<std::int64_t>(detailed.params[4].value), 2);

    auto design = Design();
    ASSERT_EQ(design.size(), 4u);
    // The spelling of the first suffix is part of the event name that is sent, so it must match
    // letter for letter.
    const char* suffixes[] = {":insterstitial_viewed", ":rewarded_viewed", ":LTV", ":playtime"};
    const float values[] = {4.f, 2.f, 0.0123f, 59.f};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(design[i]->name, std::string("Rich_Money_Event:LevelNo 3") + suffixes[i]);
        ASSERT_TRUE(design[i]->value);
        EXPECT_EQ(*design[i]->value, values[i]);
    }

    a->Clear();
    b->Clear();
    // The stored "level 3 event" flag now blocks the report. Only an info message goes to service
    // B, and it has kind Error because severity, not kind, marks it as info.
    manager->SendLevelCompletedEvent(3);
    EXPECT_TRUE(a->Events().empty());
    ASSERT_EQ(b->Events().size(), 1u);
    EXPECT_EQ(b->Events()[0].kind, Kind::Error);
    EXPECT_EQ(b->Events()[0].severity, AnalyticsSeverity::Info);
    EXPECT_EQ(b->Events()[0].name, "LEVEL TEKRARI VAR 3");
}

// The levels object is never handed the manager, so this also checks that LevelUp reaches it
// unaided.
TEST_F(AnalyticsComponentTest, LevelUpReportsTheLevelJustCompleted) {
    LevelsSO levels;
    Level l;
    l.levelTargetMoneyToPassLevel = 100;
    // With three levels, two level-ups complete 0 and 1 and leave level 2 as a valid current
    // level.
    levels.levels.assign(3, l);
    levels.Initialize();
    levels.LevelUp();  // completes level 0
    levels.LevelUp();
    EXPECT_EQ(ParamText("LevelCompleted", "LevelNo", 0), "0");
    EXPECT_EQ(ParamText("LevelCompleted", "LevelNo", 1), "1");
    EXPECT_EQ(PlayerPrefs::GetInt("level 1 event"), 1);
    // Level 2 has been reached but not completed, so its flag must still be unset.
    EXPECT_EQ(PlayerPrefs::GetInt("level 2 event"), 0);
}

TEST_F(AnalyticsComponentTest, AnUpgradeIsReportedOncePerStat) {
    manager->SendUpgradableCompletedEvent("MONEY");
    manager->SendUpgradableCompletedEvent("MONEY");
    manager->SendUpgradableCompletedEvent("TRAFFIC");
    // Three calls give two events, one for each stat: the second MONEY call is stopped by its
    // stored flag.
    EXPECT_EQ(CountA("Upgradable Event"), 2);
    EXPECT_EQ(CountA("UpgradeCompleted"), 2);
    EXPECT_EQ(ParamText("Upgradable Event", "MONEYCompleted"), "0");  // play time 0
    EXPECT_EQ(ParamText("UpgradeCompleted", "MONEYCompleted"), "0");  // the flag before it was set
    EXPECT_EQ(PlayerPrefs::GetInt("MONEY event"), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("TRAFFIC event"), 1);
    EXPECT_EQ(b->Count(Kind::Design, "Rich_Money_Event:Upgradable MONEY:insterstitial_viewed"), 1);
    EXPECT_EQ(b->Count(Kind::Design, "Rich_Money_Event:Upgradable TRAFFIC:playtime"), 1);
    // Four design events for each of the two stats; a repeat that got through would make twelve.
    EXPECT_EQ(Design().size(), 8u);
    for (auto& e : b->Events()) EXPECT_NE(e.kind, Kind::Error) << e.name;  // a repeat sends nothing at all
}

TEST_F(AnalyticsComponentTest, ImpressionsCountByUnitAndReplaceTheLifetimeRevenue) {
    // A null impression must be accepted and ignored.
    rich->ImpressionDataReadyEvent(nullptr);
    // Without revenue the whole impression is dropped, even though it carries a lifetime figure.
    AdImpression noRevenue = Impression("rewarded_video", std::nullopt, 1.0);
    rich->ImpressionDataReadyEvent(&noRevenue);
    EXPECT_EQ(CountA("ad_impression"), 0);

    AdImpression first = Impression("rewarded_video", 0.01, 0.005);
    // Summing would give 0.005 + 0.0123 = 0.0173; the stored figure must be 0.0123, because the
    // network already reports a running total.
    AdImpression second = Impression("rewarded_video", 0.012, 0.0123);
    rich->ImpressionDataReadyEvent(&first);
    rich->ImpressionDataReadyEvent(&second);
    EXPECT_EQ(PlayerPrefs::GetInt("rewarded_video_richevent"), 2);
    EXPECT_EQ(PlayerPrefs::GetFloat("LTV_richevent"), 0.0123f) << "replaced, not summed";

    AdImpression inter = Impression("interstitial", 0.006, 0.02);
    rich->ImpressionDataReadyEvent(&inter);
    EXPECT_EQ(PlayerPrefs::GetInt("interstitial_video_richevent"), 1);

    // A banner has no counter of its own, but its lifetime figure still replaces the stored one,
    // here with 0.03.
    AdImpression banner = Impression("banner", 0.0004, 0.03);
    rich->ImpressionDataReadyEvent(&banner);
    // With revenue but no lifetime figure the event is still sent, while the interstitial counter
    // and the stored revenue stay as they were.
    AdImpression noLifetime = Impression("interstitial", 0.006, std::nullopt);
    rich->ImpressionDataReadyEvent(&noLifetime);
    // Two rewarded videos, two interstitials and the banner; the null and the one without revenue
    // are not among them.
    EXPECT_EQ(CountA("ad_impression"), 5);
    EXPECT_EQ(PlayerPrefs::GetInt("interstitial_video_richevent"), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("rewarded_video_richevent"), 2);
    EXPECT_EQ(PlayerPrefs::GetFloat("LTV_richevent"), 0.03f);

    const AnalyticsAEvent& e = a->Events()[3];  // the banner
    ASSERT_EQ(e.params.size(), 6u);
    const char* names[] = {"ad_platform", "ad_source", "ad_unit_name", "ad_format", "currency", "value"};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(e.params[i].name, names[i]);
    EXPECT_EQ(std::get<std::string>(e.params[0].value), AdsNetwork::kPlatformName);
    EXPECT_EQ(std::get<std::string>(e.params[1].value), "house");
    // The unit name sent is the instance name; the plain ad unit goes out as the format.
    EXPECT_EQ(std::get<std::string>(e.params[2].value), "house-banner");
    EXPECT_EQ(std::get<std::string>(e.params[3].value), "banner");
    EXPECT_EQ(std::get<std::string>(e.params[4].value), "USD");
    // The value is what this one impression earned, not the lifetime total of 0.03.
    EXPECT_EQ(std::get<double>(e.params[5].value), 0.0004);
}

TEST_F(AnalyticsComponentTest, PlayTimeCountsRealTimeAndIsSavedOnPauseAndQuit) {
    Frames(1);
    Time::SetTimeScale(0.f);
    // Game time is stopped, so only a count based on real time can reach ten seconds.
    RealSeconds(10.0);
    EXPECT_NEAR(AnalyticsEventsManager::sessionPlaytime, 10.0, 0.05);
    Engine::Get().NotifyPause(true);
    EXPECT_NEAR(PlayerPrefs::GetFloat("CumulativePlaytime"), 10.0, 0.05);
    // Saving moves the session's seconds into the stored total and zeroes them. Without that
    // reset, the second pause below would store about 20 instead of 10.
    EXPECT_EQ(AnalyticsEventsManager::sessionPlaytime, 0.f);
    Engine::Get().NotifyPause(true);  // a second save adds nothing
    EXPECT_NEAR(PlayerPrefs::GetFloat("CumulativePlaytime"), 10.0, 0.05);
    RealSeconds(5.0);
    Engine::Get().NotifyQuit();
    // The five seconds since the last save are added to the stored ten.
    EXPECT_NEAR(PlayerPrefs::GetFloat("CumulativePlaytime"), 15.0, 0.05);
    EXPECT_EQ(AnalyticsEventsManager::PlayTime(), 15);
}

TEST_F(AnalyticsComponentTest, SmallReportsSendTheirTextsAsWritten) {
    manager->SendConsentEvent(1);
    // The current status comes first and the previous one second, so (1, 0) reads "pre:0cur:1".
    manager->SendConsentEvent(1, 0);
    manager->SendIAPEvent("NoAds");
    manager->SendDesignEvent("Menu:Open");
    manager->SendErrorEvent("went wrong");
    manager->SendInfoEvent("fyi");
    manager->SendImportantEvent("BIG");
    const auto& ev = b->Events();
    // Six calls add one event each and the important event adds three. Its service A event goes to
    // the other sink and is not counted here.
    ASSERT_EQ(ev.size(), 9u);
    EXPECT_EQ(ev[0].name, "consent event:1");
    EXPECT_EQ(ev[1].name, "consent STATUS CHANGED:pre:0cur:1");
    EXPECT_EQ(ev[2].name, "IN-APP PURCHASE_NoAds");
    EXPECT_EQ(ev[3].name, "Menu:Open");
    EXPECT_EQ(ev[4].severity, AnalyticsSeverity::Warning);
    EXPECT_EQ(ev[5].severity, AnalyticsSeverity::Info);
    // The important event: warning, info, the service A event, then a design event.
    EXPECT_EQ(ev[6].severity, AnalyticsSeverity::Warning);
    EXPECT_EQ(ev[7].severity, AnalyticsSeverity::Info);
    EXPECT_EQ(ev[8].kind, Kind::Design);
    EXPECT_EQ(ev[8].name, "BIG");
    // The important event has no parameter to give, so the same filler text serves as both name
    // and value.
    EXPECT_EQ(ParamText("BIG", "not available"), "not available");
    EXPECT_EQ(AnalyticsEventsManager::GetAdvertiserId(), "");
}

// Fails on every event, to stand in for a broken service. The using declaration keeps the base
// class's other LogEvent overloads visible, which the override would otherwise hide.
class ThrowingAnalyticsA final : public IAnalyticsA {
public:
    using IAnalyticsA::LogEvent;
    void LogEvent(std::string_view, const std::vector<AnalyticsParam>&) override { throw std::runtime_error("disk full"); }
};

TEST_F(AnalyticsComponentTest, AFailingServiceABecomesAWarningOnServiceB) {
    // The service is replaced after the manager was created, so the test relies on the manager
    // looking it up for each event.
    Services::SetAnalyticsA(std::make_shared<ThrowingAnalyticsA>());
    manager->SendLogEvent("E", "P", "V");
    manager->SendDetailedLogEvent("D", "Q", "W");
    // One warning for each failed event, and the exception does not reach the caller.
    ASSERT_EQ(b->Events().size(), 2u);
    EXPECT_EQ(b->Events()[0].severity, AnalyticsSeverity::Warning);
    EXPECT_EQ(b->Events()[0].name,
              "CUSTOM ERROR: Error logging Analytics A event: disk full --- Event Name: E --- Param Name: P --- Param "
              "Value: V");
    // rfind with position 0 matches only at the start of the text, so the parameter part that
    // follows is left unchecked.
    EXPECT_EQ(b->Events()[1].name.rfind("CUSTOM ERROR: Error logging Analytics A event: disk full --- Event Name: D", 0), 0u);
}

TEST_F(AnalyticsComponentTest, EachKindOfCheatIsReportedOnce) {
    Frames(1);
    CheatDetector::Report(CheatKind::SpeedHack);
    CheatDetector::Report(CheatKind::SpeedHack);
    ObscuredFloat coin{10.f};
    // This depends on the memory layout of ObscuredFloat: the third 32-bit word must belong to the
    // stored value. Changing the members of that class can make the test flip something else.
    reinterpret_cast<std::uint32_t*>(&coin)[2] ^= 0x10u;  // one byte of the stored value
    // Reading is what notices the change and reports it. The read still returns 10, so the altered
    // bits never reach the caller.
    EXPECT_EQ(static_cast<float>(coin), 10.f);
    // Three incidents give two events, because the second SpeedHack report is dropped as a repeat
    // of its kind.
    EXPECT_EQ(CountA("Cheat Detected"), 2);
    EXPECT_EQ(ParamText("Cheat Detected", "Cheat Type", 0), CheatKindName(CheatKind::SpeedHack));
    EXPECT_EQ(ParamText("Cheat Detected", "Cheat Type", 1), CheatKindName(CheatKind::ObscuredTamper));
}

}  // namespace
}  // namespace pileup
