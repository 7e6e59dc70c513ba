// The whole frame in Engine::Frame: services tick, the headless player plays, and a tap that
// closes an ad never reaches the UI under it, whatever order the systems were installed in.
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "flow/GameController.h"
#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Time.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/services/Ads.h"
#include "platform/services/Services.h"
#include "platform/ui/UI.h"
#include "scenes/AutoPlayer.h"
#include "scenes/GameScenes.h"

namespace pileup {
namespace {

// An analytics sink that drops events and keeps the time passed to each Tick in call order, for
// comparison with the frames' own times.
class TickCounter final : public IAnalyticsA {
public:
    void LogEvent(std::string_view, const std::vector<AnalyticsParam>&) override {}
    void Tick(double realNow) override { ticks.push_back(realNow); }
    std::vector<double> ticks;
};

class WholeFrameTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        PlayerPrefs::UseInMemory();
        // TapClose works out its point for a 540 x 960 screen, so this size and the one used there
        // must stay equal.
        Input::SetScreenSize(Vec2(540.f, 960.f));
    }
    void TearDown() override {
        // The input hook and the analytics sink are process-wide, so both are taken out here or
        // they would act on later tests.
        EventSystem::Get().blockInput = nullptr;
        Services::SetAnalyticsA(nullptr);
        EngineTest::TearDown();
    }
};

TEST_F(WholeFrameTest, RunningFramesTicksTheServicesAtEachFramesTime) {
    auto counter = std::make_shared<TickCounter>();
    Services::SetAnalyticsA(counter);
    std::vector<double> frameTimes;
    for (int i = 0; i < 3; ++i) {
        Engine::Get().Frame();
        frameTimes.push_back(Time::unscaledTimeAsDouble());
    }
    // The doubles are compared exactly: each frame must tick once, in order, with the very value
    // that Time holds for that frame.
    EXPECT_EQ(counter->ticks, frameTimes);
}

TEST_F(WholeFrameTest, TheHeadlessPlayerPlaysWithNothingButFrames) {
    InstallUI();
    RegisterAllScenes({});
    SceneManager::LoadScene(SceneManager::IndexOf("drive-test"));
    // Gives the scene load time to finish before the controller is looked up.
    Frames(30);
    GameController* gc = FindObjectOfType<GameController>();
    ASSERT_NE(gc, nullptr);
    // These idle frames are the control. Without them, a flow that starts by itself would pass for
    // the player's work.
    Frames(120);
    EXPECT_EQ(gc->flowIndex, 0) << "nobody touches the screen";
    AutoPlayer player(1);
    // The player is only constructed and never called, so it has to act from within the frames.
    // The cap of 600 turns a player that does nothing into a failure instead of an endless loop.
    for (int i = 0; i < 600 && gc->flowIndex == 0; ++i) Engine::Get().Frame();
    EXPECT_NE(gc->flowIndex, 0) << "its finger started the run";
}

// An interstitial that may be closed, over a button covering the whole screen.
class AdOverUiTest : public WholeFrameTest {
protected:
    enum class Install { AdsFirst, UiFirst };

    void Build(Install install) {
        Engine& e = Engine::Get();
        AdsNetwork& ads = AdsNetwork::Get();
        // All four systems come out first, so the order in which they are added below is the only
        // thing that differs between the two cases.
        for (EngineSystem* s : std::vector<EngineSystem*>{&ads, &InputSystem::Get(), &EventSystem::Get(), &UISystem::Get()})
            e.RemoveSystem(s);
        if (install == Install::AdsFirst) e.AddSystem(&ads);
        InstallUI();
        if (install == Install::UiFirst) e.AddSystem(&ads);
        // While a full-screen ad is up, the event system asks this hook and holds input back from
        // the UI.
        EventSystem::Get().blockInput = [] { return AdsNetwork::Get().IsShowingFullScreen(); };

        GameObject* canvas = CreateUIObject("Canvas");
        canvas->AddComponent<Canvas>();
        GameObject* under = CreateUIObject("Under", &canvas->transform());
        under->GetComponent<RectTransform>()->Stretch();
        under->AddComponent<UIImage>();
        under->AddComponent<Button>()->onClick.Subscribe([this] { ++clicks; });

        AdsOptions o;
        // The waits below are longer than these times: 1.0 s covers the 0.5 s load, and 1.5 s
        // covers the 1.0 s before the ad may be closed. With autoClose off, only a tap can end it.
        o.loadLatency = 0.5;
        o.interstitialSeconds = 1.0;
        o.autoClose = false;
        ads.Configure(o);
        ads.Init(AdsNetwork::kDefaultAppKey);
        ads.LoadInterstitial();
        RealSeconds(1.0);
        ASSERT_TRUE(ads.IsInterstitialReady());
        ads.ShowInterstitial();
        RealSeconds(1.5);
        ASSERT_TRUE(ads.Screen().canClose);
    }
    // Down and up on the ad's close button, a frame each.
    static void TapClose() {
        const AdRect r = AdsNetwork::Layout(540.f, 960.f).closeButton;
        // The layout counts y from the top. A button at y 20 with height 40 has its centre at 40,
        // which becomes 960 - 40 = 920 for Input.
        const Vec2 p(r.x + r.w * 0.5f, 960.f - (r.y + r.h * 0.5f));  // Input counts y from the bottom
        Input::PointerDown(0, p);
        Frames(1);
        Input::PointerUp(0, p);
        Frames(1);
    }
    int clicks = 0;
};

TEST_F(AdOverUiTest, ATapThatClosesTheAdNeverReachesTheButtonUnderIt) {
    for (Install install : {Install::AdsFirst, Install::UiFirst}) {
        SCOPED_TRACE(install == Install::AdsFirst ? "ads installed first" : "UI installed first");
        // Both passes share one fixture object, so the engine and the click count are reset by
        // hand.
        Engine::Get().ResetForTests();
        clicks = 0;
        Build(install);
        // A failed ASSERT inside Build returns only from Build, so the test has to stop itself
        // here.
        if (HasFatalFailure()) return;
        TapClose();
        EXPECT_FALSE(AdsNetwork::Get().IsShowingFullScreen()) << "the tap closed the ad";
        EXPECT_EQ(clicks, 0);
        // Proves that the tap point really lies on the button, without which the zero clicks above
        // would mean nothing.
        TapClose();
        EXPECT_EQ(clicks, 1) << "with the ad gone the same tap reaches the button";
    }
}

}  // namespace
}  // namespace pileup
