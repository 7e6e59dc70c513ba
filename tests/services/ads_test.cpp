// AdsManager over the simulated ad network, on the simulated clock.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "GameServicesTest.h"
#include "NoRoom.h"
#include "TestSupport.h"
#include "platform/core/GameObject.h"
#include "services/AdsManager.h"
#include "services/RichEventsManager.h"

namespace pileup {
namespace {

// Each test starts with both managers created and one frame run. Two clocks matter here: ads play
// on unscaled time, while the cooldown follows game time, which stands still under a full-screen
// ad. Use WaitForLog or RealSeconds while an ad is up; GameSeconds would loop forever under one
// that does not close itself.
class AdsComponentTest : public testing::GameServicesTest {
protected:
    void SetUp() override {
        GameServicesTest::SetUp();
        rich = GameObject::Create("RichEventsManager")->AddComponent<RichEventsManager>();
        ads = GameObject::Create("AdsManager")->AddComponent<AdsManager>();
        Frames(1);  // first frames: availability, load keeping, banner
    }

    AdsNetwork& Net() { return AdsNetwork::Get(); }

    // Runs real seconds of frames (the time scale is 0 while a full-screen ad shows).
    void WaitForLog(const char* text, double maxSeconds = 30.0) {
        // The deadline is on the unscaled clock because the game clock is stopped while an ad
        // shows. The log is searched from its start, so a text that is already there ends the wait
        // at once.
        const double end = Time::unscaledTimeAsDouble() + maxSeconds;
        while (!Log::Contains(text) && Time::unscaledTimeAsDouble() < end) Frames(1);
        // The loop also ends on timeout, so the text is looked for once more.
        ASSERT_TRUE(Log::Contains(text)) << text;
    }

    // The counter as it stands right after AdsManager handled the event.
    template <class... A>
    void RecordCounterOn(Event<A...>& ev) {
        // The counter is copied inside the event because the next game frame already takes 1/60 s
        // off it, and the tests compare with the exact duration. Keeping the subscription in subs
        // keeps the callback connected after this helper returns.
        subs.emplace_back(ev, [this](A...) { recorded = ads->adCooldownCounter; });
    }

    AdsManager* ads = nullptr;
    RichEventsManager* rich = nullptr;
    std::vector<Subscription> subs;
    // Far below the counter's floor of about -1.02, so an event that never came cannot pass for a
    // reading.
    float recorded = -100.f;
};

TEST_F(AdsComponentTest, InterstitialsWaitForTheCooldownWhichRestartsWhenOneCloses) {
    // The frame run in SetUp may already have taken 1/60 s off the 40, which the tolerance covers.
    EXPECT_NEAR(ads->adCooldownCounter, 40.f, 0.05f);
    GameSeconds(10.0);
    EXPECT_TRUE(ads->isIntAvailable) << "loaded by the load-keeping routine";
    ads->ShowInterstitial();
    EXPECT_EQ(Log::Count("Interstitial cooldownda"), 1);
    EXPECT_FALSE(Net().IsShowingFullScreen());

    while (ads->adCooldownCounter > 0.f) Frames(1);
    // The counter began at 40 with the clock near 0, so reaching zero at 40 s shows that the
    // refused call at 10 s did not restart it.
    EXPECT_NEAR(Time::timeAsDouble(), 40.0, 0.1);
    RecordCounterOn(Net().OnInterstitialClosed);
    ads->ShowInterstitial();
    EXPECT_EQ(Log::Count("Show Interstitial"), 1);
    ASSERT_EQ(Net().Screen().kind, AdKind::Interstitial);
    EXPECT_EQ(Time::timeScale(), 0.f) << "the game pauses under a full-screen ad";

    // Two real seconds are well inside the 5-second ad, so it is still on screen when the counter
    // is compared.
    const float held = ads->adCooldownCounter;
    RealSeconds(2.0);
    EXPECT_EQ(ads->adCooldownCounter, held);
    ads->ShowInterstitial();  // still run down, so it goes to the network again
    EXPECT_EQ(Log::Count("Show Interstitial"), 2);

    WaitForLog("Interstitial Ad Kapandi");
    EXPECT_EQ(recorded, 40.f);
    // This holds although no rewarded video has played: closing an interstitial is enough.
    EXPECT_TRUE(ads->isFirstRewardedWatched);
    EXPECT_EQ(Time::timeScale(), 1.f);
    // One impression for two calls: the request made while the ad was showing did not count as
    // another.
    EXPECT_EQ(PlayerPrefs::GetInt("interstitial_video_richevent"), 1);
    ads->ShowInterstitial();
    EXPECT_EQ(Log::Count("Interstitial cooldownda"), 2);
}

TEST_F(AdsComponentTest, ARewardWatchedToTheEndRunsTheActionOnceAndRestartsTheCooldown) {
    GameSeconds(7.0);
    ASSERT_TRUE(ads->isRewardedAvailable);
    RecordCounterOn(Net().OnRewardedRewarded);
    // A scale other than 1 tells restoring the earlier value apart from simply resetting it to 1.
    Time::SetTimeScale(0.5f);
    int granted = 0;
    ads->ShowRewarded([&] { ++granted; });
    EXPECT_TRUE(Log::Contains("ShowRewardedVideoButtonClicked"));
    EXPECT_EQ(Net().Screen().kind, AdKind::Rewarded);
    WaitForLog("Rewarded ad kapandi");
    EXPECT_EQ(granted, 1);
    // Read at the reward event, not at the close, so it is the reward that restarts the cooldown.
    EXPECT_EQ(recorded, 40.f);
    EXPECT_TRUE(ads->rewardedSuccessState);
    EXPECT_TRUE(Log::Contains("Rewarded ad ödül verildi. Placement name: DefaultRewardedVideo"));
    EXPECT_EQ(Time::timeScale(), 0.5f) << "the time scale from before the ad comes back";

    ads->ShowInterstitial();
    EXPECT_TRUE(Log::Contains("Interstitial cooldownda"));
    // Two more real seconds, in which a late second grant would show up.
    Frames(120);
    EXPECT_EQ(granted, 1);
    EXPECT_EQ(PlayerPrefs::GetInt("rewarded_video_richevent"), 1);
    EXPECT_EQ(CountA("ad_impression"), 2);  // the banner and the video
    EXPECT_GT(PlayerPrefs::GetFloat("LTV_richevent"), 0.f);
}

TEST_F(AdsComponentTest, ARewardedVideoClosedEarlyGrantsNothing) {
    AdsOptions o = QuickAds();
    o.closeEarly = true;  // the headless player closes it after a few seconds
    Net().Configure(o);
    GameSeconds(7.0);
    ASSERT_TRUE(ads->isRewardedAvailable);
    // The game clock stops under the ad and no reward comes, so the counter should be practically
    // unchanged afterwards.
    const float before = ads->adCooldownCounter;
    int granted = 0;
    ads->ShowRewarded([&] { ++granted; });
    WaitForLog("Rewarded ad kapandi");
    EXPECT_EQ(granted, 0);
    EXPECT_NEAR(ads->adCooldownCounter, before, 0.05f);
    EXPECT_FALSE(Log::Contains("ödül verildi"));

    // In the window: the close button, tapped before the end.
    o.closeEarly = false;
    // With both ways of closing by itself turned off, only the tap can end the ad; three seconds
    // is far short of its 15.
    o.autoClose = false;
    Net().Configure(o);
    GameSeconds(7.0);
    ASSERT_TRUE(ads->isRewardedAvailable);
    ads->ShowRewarded([&] { ++granted; });
    RealSeconds(3.0);
    // The layout and the tap must use the same screen size, or the point would miss the button.
    const AdLayout l = AdsNetwork::Layout(540.f, 960.f);
    EXPECT_TRUE(Net().Tap(l.closeButton.x + 2.f, l.closeButton.y + 2.f, 540.f, 960.f));
    Frames(2);
    EXPECT_FALSE(Net().IsShowingFullScreen());
    // The first half already logged this text once, so the test counts to 2 instead of calling
    // WaitForLog, which would return immediately.
    EXPECT_EQ(Log::Count("Rewarded ad kapandi"), 2);
    EXPECT_EQ(granted, 0);
}

// Only one frame has run and loading takes a second, so no video can be ready yet.
TEST_F(AdsComponentTest, NoRewardedVideoMeansNothingHappens) {
    int granted = 0;
    ads->ShowRewarded([&] { ++granted; });
    EXPECT_TRUE(Log::Contains("no rewarded video"));
    EXPECT_FALSE(Net().IsShowingFullScreen());
    // The refused action is not kept, so a later reward cannot run it.
    EXPECT_FALSE(static_cast<bool>(ads->rewardedLastSuccessAction));
    Frames(60);
    EXPECT_EQ(granted, 0);
}

TEST_F(AdsComponentTest, TheCounterStopsNearMinusOneAndFollowsTheGameClock) {
    const float start = ads->adCooldownCounter;
    Time::SetTimeScale(0.f);
    RealSeconds(10.0);
    EXPECT_EQ(ads->adCooldownCounter, start);
    Time::SetTimeScale(0.5f);
    RealSeconds(10.0);
    // Ten real seconds at half speed are five game seconds.
    EXPECT_NEAR(ads->adCooldownCounter, start - 5.f, 0.05f);
    Time::SetTimeScale(1.f);

    GameSeconds(200.0);
    EXPECT_LT(ads->adCooldownCounter, -1.f);
    // The countdown stops on the first frame that takes it below -1, so it can overshoot by one
    // step at most: -1 - 1/60, about -1.017. The 1e-4 allows for float rounding.
    EXPECT_GE(ads->adCooldownCounter, -1.f - 1.f / 60.f - 1e-4f);

    // The restart takes the duration in force when the ad closes, not the 40 the manager began
    // with.
    ABTestManager::adCooldownDuration = 33.f;
    RecordCounterOn(Net().OnInterstitialClosed);
    ads->ShowInterstitial();
    WaitForLog("Interstitial Ad Kapandi");
    EXPECT_EQ(recorded, 33.f);
}

TEST_F(AdsComponentTest, TheBannerIsRequestedAgainEvery30Seconds) {
    EXPECT_EQ(Net().BannerLoadRequests(), 1);
    GameSeconds(2.0);
    EXPECT_TRUE(Net().IsBannerShown());
    // 2.0 + 27.8 = 29.8 s is just short of the interval, 0.3 s more passes 30, and another 30 s
    // passes 60.
    GameSeconds(27.8);
    EXPECT_EQ(Net().BannerLoadRequests(), 1);
    GameSeconds(0.3);
    EXPECT_EQ(Net().BannerLoadRequests(), 2);
    GameSeconds(30.0);
    EXPECT_EQ(Net().BannerLoadRequests(), 3);

    ads->HideBanner();
    EXPECT_FALSE(Net().IsBannerShown());
    // A banner that fails to load is asked for again at once.
    AdsOptions o = QuickAds();
    o.fillRate = 0.0;
    Net().Configure(o);
    ads->ShowBanner();
    // Taken after ShowBanner, so a request made by that call is not counted as a retry.
    const int asked = Net().BannerLoadRequests();
    // Each attempt fails after the one-second load latency and is repeated, so 3.5 s has room for
    // three more requests.
    RealSeconds(3.5);
    EXPECT_GE(Net().BannerLoadRequests(), asked + 3);
    EXPECT_FALSE(Net().IsBannerShown());
}

TEST_F(AdsComponentTest, TheFirstOpenCheckRunsOncePerDevice) {
    PlayerPrefs::SetInt("GameFirstOpen", 1);
    const float before = ads->adCooldownCounter;
    ads->CheckIfGameFirstOpen();
    EXPECT_EQ(ads->adCooldownCounter, before);

    PlayerPrefs::DeleteKey("GameFirstOpen");
    ads->CheckIfGameFirstOpen();
    // A first open shortens the wait to 3 seconds and stores the flag that makes later calls do
    // nothing.
    EXPECT_EQ(ads->adCooldownCounter, 3.f);
    EXPECT_EQ(PlayerPrefs::GetInt("GameFirstOpen"), 1);
}

TEST_F(AdsComponentTest, AnInterstitialThatIsNotReadyIsStillAskedForAndTheFailureIgnored) {
    ASSERT_FALSE(Net().IsInterstitialReady());
    // The counter is set directly because waiting 40 seconds would give an interstitial time to
    // load.
    ads->adCooldownCounter = 0.f;
    ads->ShowInterstitial();
    Frames(2);
    EXPECT_EQ(Log::Count("Show Interstitial"), 1);
    EXPECT_FALSE(Net().IsShowingFullScreen());
    // A failed show does not restart the cooldown, so the next call goes to the network again.
    EXPECT_LE(ads->adCooldownCounter, 0.f);
    ads->ShowInterstitial();
    EXPECT_EQ(Log::Count("Show Interstitial"), 2);
}

TEST_F(AdsComponentTest, TheApplicationKeyComesFromTheSettingsAndIsNeverLogged) {
    EXPECT_TRUE(Net().IsInitialized());
    Settings::Set("ads_app_key", "secret-key-0xff");
    // A later duplicate initialises the network with the key before it goes.
    GameObject::Create("AdsManager 2")->AddComponent<AdsManager>();
    Frames(1);
    EXPECT_EQ(static_cast<int>(FindObjectsOfType<AdsManager>().size()), 1);
    EXPECT_EQ(Net().InitCalls(), 2);
    // The bad key replaces the working setup from the first manager, so the surviving manager gets
    // no ads either.
    EXPECT_FALSE(Net().IsInitialized());
    EXPECT_TRUE(Log::Contains("application key", LogLevel::Error));
    GameSeconds(8.0);
    EXPECT_FALSE(ads->isIntAvailable) << "nothing loads under a bad key";
    for (auto& line : Log::Lines()) {
        // Searching for part of the key also catches a line that prints it cut short.
        EXPECT_EQ(line.text.find("secret-key"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find(AdsNetwork::kDefaultAppKey), std::string::npos) << line.text;
    }
}

}  // namespace
}  // namespace pileup

namespace pileup {
namespace {

TEST(AdSettingsTest, BadSettingsAreReportedAndTheDefaultsKept) {
    Log::SetEcho(false);
    Log::Clear();
    Settings::Clear();
    test::ScratchDir dir;
    {
        // The inner block closes the stream, so the text is on disk before the file is loaded.
        std::ofstream f(dir.File("settings.json"));
        f << R"({"ads_fill_rate": 2, "ads_load_latency": "soon", "ads_rewarded_outcome": "close",
                 "ads_interstitial_seconds": 3, "ads_auto_close": "sometimes", "nested": {"a": 1}})";
    }
    ASSERT_TRUE(Settings::LoadFile(dir.File("settings.json")));
    // The nested object is reported during loading, yet LoadFile still succeeds and the other
    // entries are kept.
    EXPECT_TRUE(Log::Contains("\"nested\" is a object", LogLevel::Error));
    AdsOptions o = AdsOptions::FromSettings();
    // Comparing with a default-made object keeps the test valid when the defaults change.
    const AdsOptions def;
    EXPECT_EQ(o.fillRate, def.fillRate);
    EXPECT_EQ(o.loadLatency, def.loadLatency);
    EXPECT_EQ(o.interstitialSeconds, 3.0);
    EXPECT_TRUE(o.closeEarly);
    EXPECT_TRUE(Log::Contains("\"ads_fill_rate\" is 2 but must be between 0 and 1", LogLevel::Error));
    EXPECT_TRUE(Log::Contains("\"ads_load_latency\" is not a number", LogLevel::Error));
    EXPECT_TRUE(Log::Contains("\"ads_auto_close\" is not true or false", LogLevel::Error));

    {
        std::ofstream f(dir.File("settings.json"));
        f << "[1, 2";
    }
    EXPECT_FALSE(Settings::LoadFile(dir.File("settings.json")));
    EXPECT_TRUE(Log::Contains("is not a JSON object", LogLevel::Error));
    // The fallback passed here is 5, so getting 3 proves the value from the earlier file survived.
    EXPECT_EQ(Settings::GetNumber("ads_interstitial_seconds", 5.0), 3.0) << "a bad file changes nothing";
    Settings::Clear();
}

// The lifetime revenue file is replaced whole or not at all: a full disk once emptied it. Its
// warning comes once while saving fails, not once per impression.
TEST_F(AdsComponentTest, AFullDiskOrAFileForADataDirLeavesTheRevenueFileAndWarnsOnce) {
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char tmpl[] = "/tmp/pileup-ads-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string file = dir + "/ads-network.json";
    // The temporary stream is destroyed at the end of the statement, which writes the file out
    // before Configure reads it.
    std::ofstream(file) << R"({"lifetimeRevenue":1.5})";
    AdsOptions o = QuickAds();
    o.dataDir = dir;
    Net().Configure(o);
    EXPECT_DOUBLE_EQ(Net().LifetimeRevenue(), 1.5);
    // Goes straight to the network, past the AdsManager cooldown. The total in memory must grow
    // even when it cannot be saved.
    auto showOne = [&] {
        while (!Net().IsInterstitialReady()) Frames(1);
        const double before = Net().LifetimeRevenue();
        Net().ShowInterstitial();
        while (Net().IsShowingFullScreen()) Frames(1);
        EXPECT_GT(Net().LifetimeRevenue(), before);
    };
    auto contents = [&] {
        std::ifstream in(file);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    Log::Clear();
    {
        // Saving fails only while this object lives; the end of the block gives the room back.
        test::NoRoom full;
        for (int i = 0; i < 3; ++i) showOne();
    }
    EXPECT_EQ(contents(), R"({"lifetimeRevenue":1.5})");
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
    EXPECT_EQ(Log::Count("Ads: cannot keep the lifetime revenue"), 1);
    showOne();  // room again
    // The total starts with 1.5, so six characters are the leading digit, the point and four
    // decimals; digits after those may be written differently in the file.
    EXPECT_NE(contents().find(std::to_string(Net().LifetimeRevenue()).substr(0, 6)), std::string::npos) << contents();

    // A data dir that is a file: every save fails, one warning says so.
    const std::string notDir = dir + "/plain-file";
    std::ofstream(notDir) << "x";
    o.dataDir = notDir;
    Net().Configure(o);
    // Clears the warning from the full disk, so the count below covers only this case.
    Log::Clear();
    for (int i = 0; i < 3; ++i) showOne();
    EXPECT_EQ(Log::Count("Ads: cannot keep the lifetime revenue"), 1);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pileup
