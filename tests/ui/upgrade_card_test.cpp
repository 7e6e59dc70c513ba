// Upgrade cards: affordable at exactly the price, one coin short, the last level, and presses.
#include "GameUiTest.h"
#include "platform/core/FloatText.h"
#include "platform/core/Log.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"
#include "progression/PlayerStats.h"
#include "settings/HapticManager.h"
#include "ui/GameUI.h"
#include "ui/PlayerStatCardController.h"
#include "ui/UISprites.h"

namespace pileup::gameuitest {
namespace {

// Drives one upgrade card through the real main canvas and checks what it shows and what a press
// does to level, coins and saved data. SetUp fills a small stat database, and each test then calls
// Build with a starting balance to get the first card, which shows the Money stat. The card and
// the tests share that database and the coin resource, so a press is verified by reading the level
// and balance back. A price set against the balance decides between the upgrade panel and the ad
// panel, and the last level hides both.
class UpgradeCardTest : public GameUiTest {
protected:
    void SetUp() override {
        GameUiTest::SetUp();
        auto& s = db[PlayerStatTypes::Money];
        s.header = "MONEY";
        s.icon = "icon_money";
        // Six values need only five costs, because each cost pays for the step from one value to
        // the next. Level is therefore 0 to 5 internally and the card shows it one higher, with 5
        // shown as "Level Max".
        s.statValues = {1.f, 1.5f, 2.f, 2.5f, 3.f, 3.5f};
        s.upgradeCosts = {{ResourceSystem::CostResourceTypes::Coin, 100.f},
                          {ResourceSystem::CostResourceTypes::Coin, 200.f},
                          {ResourceSystem::CostResourceTypes::Coin, 300.f},
                          {ResourceSystem::CostResourceTypes::Coin, 400.f},
                          {ResourceSystem::CostResourceTypes::Coin, 500.f}};
        for (auto t : {PlayerStatTypes::Explode, PlayerStatTypes::Traffic}) {
            db[t].header = t == PlayerStatTypes::Explode ? "EXPLOSION" : "TRAFFIC";
            db[t].statValues = {1.f, 2.f};
            db[t].upgradeCosts = {{ResourceSystem::CostResourceTypes::Coin, 1.f}};
        }
        // Runs after the entries are filled in, so that it works on the complete test data.
        db.Initialize();
    }
    PlayerStatCardController& Build(float coins) {
        // The balance is set before the canvas exists, so the card's first draw already sees it.
        Wallet(coins);
        Canvas* c = CreateOverlayCanvas("Main", 0);
        parts = BuildMainCanvas(&c->transform(), nullptr, &db);
        Frames(1);
        return *parts.cards[0];
    }
    PlayerStats& Money() { return db[PlayerStatTypes::Money]; }
    // Depends on the stat's current level, so calling it again after a purchase gives the price of
    // the next upgrade.
    static float Price(const PlayerStats& s) { return s.UpgradeCost().CostAtt(); }
    // A null reference counts as inactive, so an EXPECT_FALSE on it also passes when the panel was
    // never assigned.
    static bool Active(const Ref<GameObject>& g) { return g && g->activeSelf(); }

    PlayerStatsDatabase db;
    MainCanvasParts parts;
};

TEST_F(UpgradeCardTest, StaticInformationAndFirstLevelLine) {
    PlayerStatCardController& card = Build(0.f);
    EXPECT_EQ(card.myStatIndex, 0);
    EXPECT_EQ(card.header->text, "MONEY");
    EXPECT_EQ(UISprites::NameOf(*card.icon), "icon_money");
    EXPECT_EQ(card.level->text, "Level 1");
    EXPECT_EQ(card.cost->text, "117");  // 100 x 1.17 is just below 117 and shows as 117
}

TEST_F(UpgradeCardTest, BalanceExactlyThePriceIsAffordableAndAPressBuys) {
    GameObject::Create("Haptics")->AddComponent<HapticManager>();
    // Taken from the stat rather than written as 117, because the float product is slightly below
    // 117 and the balance must match it exactly.
    const float price = Price(Money());
    PlayerStatCardController& card = Build(price);
    EXPECT_EQ(card.cost->color, Vec4(1.f, 1.f, 1.f, 1.f));
    EXPECT_TRUE(Active(card.costPanel));
    EXPECT_TRUE(Active(card.upgradePanel));
    EXPECT_FALSE(Active(card.adPanel));
    EXPECT_TRUE(card.button->interactable);

    // Compared as a difference, so haptics recorded earlier do not affect the check.
    const int softBefore = Haptics::Recorder()->Count(HapticPreset::SoftImpact);
    card.button->Press();
    EXPECT_EQ(Money().level, 1);
    // The default of -1 tells a missing key apart from a stored level.
    EXPECT_EQ(PlayerPrefs::GetInt("Stat Money", -1), 1);
    EXPECT_FLOAT_EQ(Coins(), 0.f);
    EXPECT_EQ(card.level->text, "Level 2");
    EXPECT_EQ(card.cost->text, FloatToText(Price(Money())));
    EXPECT_EQ(card.cost->color, Vec4(1.f, 0.f, 0.f, 1.f));  // now short for the next level
    EXPECT_EQ(Haptics::Recorder()->Count(HapticPreset::SoftImpact), softBefore + 1);
}

TEST_F(UpgradeCardTest, OneCoinShortOffersAVideoAndTakesNoCoins) {
    const float coins = Price(Money()) - 1.f;
    PlayerStatCardController& card = Build(coins);
    EXPECT_EQ(card.cost->color, Vec4(1.f, 0.f, 0.f, 1.f));
    EXPECT_FALSE(Active(card.upgradePanel));
    EXPECT_TRUE(Active(card.adPanel));
    EXPECT_TRUE(card.button->interactable) << "short of coins the card still takes a press";
    card.button->Press();  // no ads manager, no video: nothing happens
    EXPECT_EQ(Money().level, 0);
    EXPECT_FLOAT_EQ(Coins(), coins);
}

TEST_F(UpgradeCardTest, RewardedUpgradeCostsNoCoins) {
    PlayerStatCardController& card = Build(5.f);
    // Called directly, without the button or an ad. Five coins are far below the price of about
    // 117, so the level can rise only if this path skips payment.
    card.PurchaseSuccessful();  // what the ads manager runs once the reward is granted
    EXPECT_EQ(Money().level, 1);
    EXPECT_FLOAT_EQ(Coins(), 5.f);
}

TEST_F(UpgradeCardTest, CoinChangesRedrawWhileEnabledOnly) {
    PlayerStatCardController& card = Build(0.f);
    EXPECT_TRUE(Active(card.adPanel));
    ResourceSystem::ResourceManager::instance->coin->SetResource(1000.f);
    // No frame is run after the coin change, so the card must redraw within the SetResource call
    // itself.
    EXPECT_TRUE(Active(card.upgradePanel));
    card.SetEnabled(false);
    ResourceSystem::ResourceManager::instance->coin->SetResource(0.f);
    EXPECT_TRUE(Active(card.upgradePanel)) << "a disabled card does not listen";
    // The balance does not change again here, so enabling must itself re-read it: the card goes
    // from the stale upgrade panel to the ad panel.
    card.SetEnabled(true);
    EXPECT_TRUE(Active(card.adPanel));
}

TEST_F(UpgradeCardTest, FiveUpgradesReachLevelMax) {
    // The base costs add up to 1500, so a million coins leaves the level cap as the only limit.
    PlayerStatCardController& card = Build(1e6f);
    for (int i = 0; i < 5; ++i) card.button->Press();
    EXPECT_EQ(Money().level, 5);
    EXPECT_EQ(card.level->text, "Level Max");
    EXPECT_FALSE(Active(card.costPanel));
    EXPECT_FALSE(Active(card.upgradePanel));
    EXPECT_FALSE(Active(card.adPanel));
    EXPECT_FALSE(card.button->interactable);
    const float coins = Coins();
    // A sixth press on the non-interactable button must change neither level nor balance.
    card.button->Press();
    EXPECT_EQ(Money().level, 5);
    EXPECT_FLOAT_EQ(Coins(), coins);
    // Another coin change keeps it at the maximum.
    ResourceSystem::ResourceManager::instance->coin->IncreaseResource(1.f);
    EXPECT_FALSE(Active(card.costPanel));
    EXPECT_FALSE(card.button->interactable);
}

TEST_F(UpgradeCardTest, RefreshShowsANewCostCoefficient) {
    PlayerStatCardController& card = Build(117.f);
    EXPECT_EQ(card.cost->text, "117");
    EXPECT_TRUE(Active(card.upgradePanel));
    // The price becomes 100 x 1.5 = 150 while the balance stays at 117, so the same card turns
    // from affordable to short once refreshed.
    ABTestManager::costCoef = 1.5f;
    card.Refresh();
    EXPECT_EQ(card.cost->text, "150");
    EXPECT_TRUE(Active(card.adPanel));
}

}  // namespace
}  // namespace pileup::gameuitest
