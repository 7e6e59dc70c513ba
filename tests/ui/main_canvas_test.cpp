// The main canvas: coin text formats and pulses, start panels closing when the run starts.
#include "GameUiTest.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "ui/GameUI.h"
#include "ui/MainCanvasController.h"

namespace pileup::gameuitest {
namespace {

// Changes the coins and raises the start channel, then reads the results off the coin text and the
// start panels. Coin changes go through the shared ResourceManager, whose coin resource drives the
// text; a pulse is seen as the text's scale rising above 1, sampled once a frame. The panels
// follow the static OnStartUIClose channel, which the controller listens to while enabled.
class MainCanvasTest : public GameUiTest {
protected:
    void SetUp() override {
        GameUiTest::SetUp();
        Wallet(0.f);
        Canvas* c = CreateOverlayCanvas("Main", 0);
        parts = BuildMainCanvas(&c->transform());
        Frames(1);
    }
    Text& CoinText() { return *parts.coins->coinText; }
    // Frames the coin text spends above scale 1 from now on, and how many separate pulses.
    int PulsesOver(float seconds) {
        // Counts rising edges: a pulse is one unbroken stretch above scale 1, however many frames
        // it lasts. One already under way at the call counts as well.
        int pulses = 0;
        bool up = false;
        for (int i = 0; i < static_cast<int>(seconds * 60.f); ++i) {
            Frames(1);
            bool now = CoinText().transform().localScale().x > 1.0001f;
            if (now && !up) ++pulses;
            up = now;
        }
        return pulses;
    }

    MainCanvasParts parts;
};

TEST_F(MainCanvasTest, CoinTextUsesTheGeneralFloatForm) {
    struct Case {
        float coins;
        const char* text;
    };
    // The text keeps seven significant digits: 12345678 becomes 1.234568E+07, and 100 x 1.17f,
    // which as a float lies just under 117, still reads 117.
    const Case cases[] = {{117.f, "117"}, {0.f, "0"}, {116.5f, "116.5"}, {12345678.f, "1.234568E+07"}, {100.f * 1.17f, "117"}};
    for (const Case& c : cases) {
        ResourceSystem::ResourceManager::instance->coin->SetResource(c.coins);
        EXPECT_EQ(CoinText().text, c.text) << c.coins;
    }
}

TEST_F(MainCanvasTest, FirstFrameWritesWithoutAPulseAndEachChangePulsesOnce) {
    EXPECT_EQ(CoinText().text, "0");
    EXPECT_EQ(PulsesOver(0.5f), 0);

    ResourceSystem::ResourceManager::instance->coin->IncreaseResource(25.f);  // earning
    EXPECT_EQ(PulsesOver(0.5f), 1);
    EXPECT_EQ(CoinText().transform().localScale(), Vec3(1.f));
    ResourceSystem::ResourceManager::instance->coin->DecreaseResource(5.f);  // purchase
    EXPECT_EQ(PulsesOver(0.5f), 1);
    // 0 + 25 - 5 leaves 20 coins, so the handler's 1000 makes 1020, and the text has it before
    // another frame runs.
    parts.controller->IncreaseCoin();  // the 1000-coin handler
    EXPECT_EQ(CoinText().text, "1020");
    EXPECT_EQ(PulsesOver(0.5f), 1);
}

TEST_F(MainCanvasTest, PulsePeaksAtOnePointTwoAndLastsTwoSteps) {
    ResourceSystem::ResourceManager::instance->coin->IncreaseResource(1.f);
    float peak = 0.f;
    int upFrames = 0;
    for (int i = 0; i < 30; ++i) {
        Frames(1);
        float s = CoinText().transform().localScale().x;
        peak = std::max(peak, s);
        if (s > 1.f) ++upFrames;
    }
    EXPECT_NEAR(peak, 1.2f, 1e-3f);
    // Two steps of 0.123 s are 0.246 s, or 14.8 frames at 60 a second.
    EXPECT_NEAR(upFrames, 15, 1);  // 2 x 0.123 s
}

TEST_F(MainCanvasTest, StartPanelsCloseWhenTheRunStartsAndStayClosed) {
    EXPECT_TRUE(parts.upgradePanel->activeSelf());
    EXPECT_TRUE(parts.resourcePanel->activeSelf());
    MainCanvasController::OnStartUIClose.Raise();
    EXPECT_FALSE(parts.upgradePanel->activeSelf());
    EXPECT_FALSE(parts.resourcePanel->activeSelf());
    Frames(60);
    // A later coin change rewrites the text; it must not bring the panels back.
    ResourceSystem::ResourceManager::instance->coin->IncreaseResource(10.f);
    EXPECT_FALSE(parts.upgradePanel->activeSelf());
    EXPECT_FALSE(parts.resourcePanel->activeSelf());
}

TEST_F(MainCanvasTest, DisabledCanvasStopsListening) {
    const size_t before = MainCanvasController::OnStartUIClose.listenerCount();
    parts.controller->SetEnabled(false);
    // Comparing with the earlier count leaves out whatever else listens to the channel; the
    // controller itself accounts for two.
    EXPECT_EQ(MainCanvasController::OnStartUIClose.listenerCount(), before - 2);
    MainCanvasController::OnStartUIClose.Raise();
    EXPECT_TRUE(parts.upgradePanel->activeSelf());
}

TEST(MainCanvasChannel, RaisingWithoutListenersIsSafe) { MainCanvasController::OnStartUIClose.Raise(); }

}  // namespace
}  // namespace pileup::gameuitest
