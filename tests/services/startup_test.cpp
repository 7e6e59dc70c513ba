// The start-up scene: services come up, survive the hand-over to the loader scene.
#include <fstream>

#include "GameServicesTest.h"
#include "TestSupport.h"
#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "platform/services/CrashReporter.h"
#include "services/AdsManager.h"
#include "services/RichEventsManager.h"
#include "services/SDKInit.h"
#include "services/StartupScene.h"

namespace pileup {
namespace {

// Requests the start-up scene in SetUp, so a test body begins with it already asked for and runs
// one frame before looking at the services. In ActiveScene, 0 is the start-up scene and 1 the
// loader.
class StartupTest : public testing::GameServicesTest {
protected:
    void SetUp() override {
        GameServicesTest::SetUp();
        SceneManager::Register(0, "Startup", [] { BuildStartupScene(); });
        SceneManager::LoadScene(0);
    }
    static int ActiveScene() { return SceneManager::GetActiveScene().buildIndex; }
};

TEST_F(StartupTest, TheServicesComeUpAndTheLoaderFollowsTwoGameSecondsLater) {
    Frames(1);
    EXPECT_EQ(AdsNetwork::Get().Consent(), std::optional<bool>(true));
    EXPECT_EQ(b->Count(AnalyticsBEvent::Kind::Initialize, ""), 1);
    EXPECT_TRUE(b->IsFollowingImpressions());
    EXPECT_EQ(AdsNetwork::Get().BannerLoadRequests(), 1);
    // -1 stands until a consent view is accepted; the last test of this fixture sees it turn to 3.
    EXPECT_EQ(RichEventsManager::instance->consentStatus, -1);

    // The two waits bracket the two-second mark: still the start-up scene at about 1.9 s, the
    // loader at about 2.1 s.
    GameSeconds(1.9);
    EXPECT_EQ(ActiveScene(), 0);
    GameSeconds(0.2);
    EXPECT_EQ(ActiveScene(), 1);
    EXPECT_EQ(loaderLoads, 1);
    // Every service survived the load.
    EXPECT_NE(SDKInit::instance, nullptr);
    EXPECT_NE(ABTestManager::instance, nullptr);
    EXPECT_NE(AdsManager::instance, nullptr);
    EXPECT_NE(AnalyticsEventsManager::instance, nullptr);
    EXPECT_NE(RichEventsManager::instance, nullptr);

    // A second SDKInit from a later scene removes itself and loads nothing.
    GameObject::Create("SDKInit again")->AddComponent<SDKInit>();
    // Well over the two-second wait, so a second hand-over started by the extra copy would show in
    // loaderLoads.
    GameSeconds(5.0);
    EXPECT_EQ(loaderLoads, 1);
    EXPECT_EQ(static_cast<int>(FindObjectsOfType<SDKInit>().size()), 1);
}

TEST_F(StartupTest, TheHandOverWaitsWhileTheGameClockIsStopped) {
    Frames(1);
    Time::SetTimeScale(0.f);
    // Five times the normal wait in real time, none of it on the game clock.
    RealSeconds(10.0);
    EXPECT_EQ(ActiveScene(), 0);
    Time::SetTimeScale(1.f);
    GameSeconds(2.2);
    EXPECT_EQ(ActiveScene(), 1);
}

TEST_F(StartupTest, PauseReachesTheAdNetworkFromBothSDKInitAndAdsManager) {
    Frames(1);
    Engine::Get().NotifyPause(true);
    // The counter goes up on resume as well as on pause. Two components pass each change on, hence
    // 2 after the pause and 4 after the resume.
    EXPECT_EQ(AdsNetwork::Get().PauseNotifications(), 2);
    EXPECT_TRUE(AdsNetwork::Get().IsApplicationPaused());
    Engine::Get().NotifyPause(false);
    EXPECT_EQ(AdsNetwork::Get().PauseNotifications(), 4);
    EXPECT_FALSE(AdsNetwork::Get().IsApplicationPaused());
}

// Doesn't use the StartupTest fixture, whose SetUp loads the scene before the body runs. Here the
// report file and the data path must be in place first, because the services look for the report
// as they start.
TEST(StartupCrashTest, ACrashOfTheLastRunIsSentWhenTheServicesStart) {
    test::ScratchDir dir;
    {
        // The inner scope closes the stream, so the report is fully on disk before the services
        // read it.
        std::ofstream f(CrashReporter::ReportPath(dir.Path()));
        f << "reason: SIGABRT (abort)\nbacktrace:\n  #0 somewhere\n";
    }
    Engine::Get().ResetForTests();
    Log::SetEcho(false);
    auto b = std::make_shared<MemoryAnalyticsB>();
    Services::SetAnalyticsB(b);
    // dataPath is shared by the whole process, so the old value is kept and put back as soon as
    // the frames that need the scratch folder have run.
    const std::string before = Application::dataPath;
    Application::dataPath = dir.Path();
    SceneManager::Register(0, "Startup", [] { BuildStartupScene(); });
    SceneManager::LoadScene(0);
    Engine::Get().RunFrames(2);
    Application::dataPath = before;
    int critical = 0;
    for (auto& e : b->Events())
        if (e.kind == AnalyticsBEvent::Kind::Error && e.severity == AnalyticsSeverity::Critical) {
            ++critical;
            // rfind from position 0 returns 0 only when the name begins with this text: the
            // "reason:" line of the report has become the title of the event.
            EXPECT_EQ(e.name.rfind("CRASH: SIGABRT (abort)", 0), 0u);
        }
    EXPECT_EQ(critical, 1);
    EXPECT_TRUE(Log::Contains("The last run crashed"));
    // With no fixture to do it, the engine and the services are reset by hand, so that later tests
    // don't inherit this scene or this analytics object.
    Engine::Get().ResetForTests();
    Services::Shutdown();
}

TEST_F(StartupTest, AnAcceptedConsentViewSetsTheConsentStatus) {
    Frames(1);
    // The view is loaded before it is shown, with a frame after each step to let its result
    // arrive.
    AdsNetwork::Get().LoadConsentView("pre");
    Frames(1);
    AdsNetwork::Get().ShowConsentView("pre");
    Frames(1);
    EXPECT_EQ(RichEventsManager::instance->consentStatus, 3);
}

}  // namespace
}  // namespace pileup
