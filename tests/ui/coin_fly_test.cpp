// Coins flying to the coin display: where they go, how the display counts, what is left after.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "GameUiTest.h"
#include "platform/core/SceneManager.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"
#include "progression/Levels.h"
#include "ui/CoinFly.h"
#include "ui/FinalUIController.h"
#include "ui/GameUI.h"

namespace pileup::gameuitest {
namespace {

// Every flying coin's screen position, frame by frame, and every landing.
struct FlightLog {
    std::map<const GameObject*, std::vector<Vec2>> paths;
    std::vector<Vec2> landings;      // each coin's miss of the display's coin, in pixels
    std::vector<std::string> texts;  // the display's text after each frame, when it changed
    float maxFlying = 0.f;

    void Sample(CoinFlyController& fly) {
        for (Transform* t : fly.layer->transform().children()) {
            GameObject* g = t->gameObject();
            if (g->name != "FlyingCoin") continue;
            if (t->localScale().x > 0.01f) paths[g].push_back(g->GetComponent<RectTransform>()->ScreenCenter());
        }
        maxFlying = std::max(maxFlying, static_cast<float>(fly.CoinsInFlight()));
        const std::string& s = fly.displayText->text;
        if (texts.empty() || texts.back() != s) texts.push_back(s);
    }
};

class CoinFlyTest : public GameUiTest {
protected:
    void SetUp() override {
        GameUiTest::SetUp();
        Input::SetScreenSize(Vec2(540.f, 960.f));
        Canvas* c = CreateOverlayCanvas("Coin Fly Canvas", 15);
        fly = BuildCoinFly(&c->transform());
        // Where each coin landed, from where the display's coin was at that moment.
        fly->onCoinLanded.Subscribe([this](Vec2 at) { log.landings.push_back(at - fly->target->ScreenCenter()); });
        Frames(1);
    }
    void Run(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60.f); ++i) {
            Frames(1);
            log.Sample(*fly);
        }
    }
    int CoinsUnderLayer() const {
        int n = 0;
        for (Transform* t : fly->layer->transform().children()) n += t->gameObject()->name == "FlyingCoin";
        return n;
    }
    Vec2 Display() const { return fly->target->ScreenCenter(); }

    CoinFlyController* fly = nullptr;
    FlightLog log;
};

// Farthest a path strays from the straight line between its ends, in pixels.
float Swing(const std::vector<Vec2>& path, Vec2 end) {
    const Vec2 a = path.front();
    const Vec2 d = glm::normalize(end - a);
    float most = 0.f;
    for (Vec2 p : path) most = std::max(most, std::abs(d.x * (p.y - a.y) - d.y * (p.x - a.x)));
    return most;
}

TEST_F(CoinFlyTest, APayoutsCoinsCurveIntoTheDisplayWhichCountsUpToTheNewBalanceAndNothingStays) {
    Wallet(120.f);
    const Vec2 from(270.f, 480.f);
    fly->PayOut(from, 300.f);
    Wallet(420.f);  // the wallet is paid at once, as the collect control does
    EXPECT_EQ(fly->displayText->text, "120") << "the display starts from the old balance";
    Run(2.f);

    const int coins = 8;  // 300 at one coin per 40, rounded up
    ASSERT_EQ(log.landings.size(), static_cast<size_t>(coins));
    EXPECT_EQ(log.maxFlying, static_cast<float>(coins));
    for (Vec2 miss : log.landings) EXPECT_LT(glm::length(miss), 0.5f) << "a coin lands on the display's coin";
    ASSERT_EQ(log.paths.size(), static_cast<size_t>(coins));
    for (const auto& [coin, path] : log.paths) {
        ASSERT_GE(path.size(), 10u);
        EXPECT_LT(glm::length(path.front() - from), 80.f) << "starts in a burst round the payout";
        EXPECT_GT(Swing(path, Display()), 20.f) << "flies on a curve, not a straight line";
    }
    // The display counts up as the coins land and ends on the wallet's balance.
    ASSERT_GE(log.texts.size(), static_cast<size_t>(coins));
    for (size_t i = 1; i < log.texts.size(); ++i) EXPECT_GT(std::stof(log.texts[i]), std::stof(log.texts[i - 1]));
    EXPECT_EQ(log.texts.back(), "420");
    EXPECT_FLOAT_EQ(fly->ShownBalance(), 420.f);
    EXPECT_EQ(fly->CoinsInFlight(), 0);
    EXPECT_EQ(CoinsUnderLayer(), 0);
    EXPECT_NEAR(fly->display->transform().localScale().x, 1.f, 1e-4f) << "the last punch settles";
}

TEST_F(CoinFlyTest, CoinCountFollowsTheAmountWithinItsBounds) {
    struct Case {
        float amount;
        size_t coins;
    };
    for (Case c : {Case{0.f, 0}, Case{-5.f, 0}, Case{1.f, 1}, Case{40.f, 1}, Case{41.f, 2}, Case{1e6f, 12}}) {
        log = FlightLog{};
        Wallet(0.f);
        fly->PayOut(Vec2(100.f, 300.f), c.amount);
        Run(2.f);
        EXPECT_EQ(log.landings.size(), c.coins) << c.amount;
        EXPECT_EQ(CoinsUnderLayer(), 0) << c.amount;
    }
}

TEST_F(CoinFlyTest, WithNowhereToFlyInThePaymentShowsAtOnce) {
    Wallet(10.f);
    fly->ShowDisplay();
    fly->layer = nullptr;
    fly->PayOut(Vec2(100.f, 300.f), 90.f);
    Wallet(100.f);
    EXPECT_EQ(fly->CoinsInFlight(), 0);
    EXPECT_EQ(fly->displayText->text, "100") << "the display is not left waiting for coins that never fly";
}

TEST_F(CoinFlyTest, APickUpsCoinsShowItsBoostAndTheDisplayGoesAgain) {
    Wallet(55.f);
    fly->PickUp(Vec2(300.f, 200.f), "x1.5");
    EXPECT_EQ(fly->displayText->text, "x1.5") << "the boost shows as the display comes up, not the balance";
    Run(1.f);
    EXPECT_EQ(log.landings.size(), 5u);
    EXPECT_EQ(fly->displayText->text, "x1.5");
    EXPECT_NEAR(fly->display->transform().localScale().x, 1.f, 1e-4f);
    Run(fly->pickUpShowTime + 0.5f);
    EXPECT_EQ(fly->display->transform().localScale().x, 0.f) << "hidden again after a while";
    EXPECT_EQ(CoinsUnderLayer(), 0);
}

TEST_F(CoinFlyTest, SlowMotionDoesNotHoldTheCoins) {
    Time::SetTimeScale(0.1f);
    fly->PayOut(Vec2(200.f, 200.f), 80.f);
    Run(1.f);
    EXPECT_EQ(log.landings.size(), 2u);
    Time::SetTimeScale(1.f);
}

// The earnings panel with the coin display: it shows when the panel opens, and a press on
// collect pays the wallet at once while the coins fly from the panel's coin.
TEST_F(GameUiTest, CollectOnTheEarningsPanelSendsTheCoinsToTheDisplay) {
    Input::SetScreenSize(Vec2(540.f, 960.f));
    LevelsSO levels;
    levels.levels.resize(2);
    for (Level& l : levels.levels) l.levelTargetMoneyToPassLevel = 100;
    World::Get().BeginBatch();
    FinalUIController* fc = BuildEndOfRunPanels(&CreateOverlayCanvas("Final", 10)->transform());
    CoinFlyController* fly = BuildCoinFly(&CreateOverlayCanvas("Coin Fly Canvas", 15)->transform());
    fc->coinFly = fly;
    fc->levelsSO = &levels;
    World::Get().EndBatch();
    Wallet(30.f);
    Frames(1);
    EXPECT_EQ(fly->display->transform().localScale().x, 0.f);
    int landed = 0;
    fly->onCoinLanded.Subscribe([&](Vec2) { ++landed; });

    fc->OpenEarnedMoneyUI(200);
    Seconds(1.1f);
    EXPECT_NEAR(fly->display->transform().localScale().x, 1.f, 1e-4f);
    EXPECT_EQ(fly->displayText->text, "30");
    fc->earnedMoneyUI->ProceedButton()->Press();
    EXPECT_FLOAT_EQ(Coins(), 230.f) << "the wallet is paid on the press, as before";
    EXPECT_EQ(fly->displayText->text, "30");
    EXPECT_EQ(fly->CoinsInFlight(), 5);
    Seconds(2.f);
    EXPECT_EQ(landed, 5);
    EXPECT_EQ(fly->displayText->text, "230");
    EXPECT_EQ(fly->CoinsInFlight(), 0);
}

}  // namespace
}  // namespace pileup::gameuitest
