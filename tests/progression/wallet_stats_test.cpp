/*
 * Runs the coin wallet, its prices and the levelled stats against an in-memory preference store. A
 * change to a balance or a level is written to PlayerPrefs under a fixed key and raised on a
 * channel, and the tests look at both ends. Prices and stat values are scaled by static
 * coefficients in ABTestManager, which some tests overwrite midway to show that the next read
 * picks them up. Purchases go through static calls that find the wallet themselves, so a wallet
 * must exist before a test buys anything.
 */
#include <limits>
#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "platform/core/FloatText.h"
#include "platform/prefs/PlayerPrefs.h"
#include "progression/PlayerStats.h"
#include "progression/Resource.h"
#include "services/ABTestManager.h"

namespace pileup {
namespace {

using ResourceSystem::Cost;
using ResourceSystem::ResourceActions;
using ResourceSystem::ResourceManager;

class EconomyTest : public testing::EngineTest {
protected:
    void SetUp() override {
        // The store is chosen before a test makes its wallet, because the wallet looks up and
        // creates its "Coin" entry as it starts.
        EngineTest::SetUp();
        PlayerPrefs::UseInMemory();
    }
    // Tests use the wallet's coin right after this call without running a frame, so it has to be
    // ready when AddComponent returns.
    ResourceManager* MakeWallet() { return GameObject::Create("rm")->AddComponent<ResourceManager>(); }
};

TEST_F(EconomyTest, FirstStartCreatesTheCoinEntryWithoutRaising) {
    int raised = 0;
    // Subscribed before the wallet exists, so that a raise during its start-up would be counted.
    Subscription s(ResourceActions::OnCoinSet, [&] { ++raised; });
    auto* rm = MakeWallet();
    EXPECT_TRUE(PlayerPrefs::HasKey("Coin"));
    EXPECT_EQ(rm->coin->GetResource(), 0.f);
    EXPECT_EQ(raised, 0);
    EXPECT_TRUE(rm->gameObject()->IsPersistent());
}

TEST_F(EconomyTest, SetIncreaseDecreaseRaiseOnceAndWriteThrough) {
    auto* rm = MakeWallet();
    int raised = 0;
    Subscription s(ResourceActions::OnCoinSet, [&] { ++raised; });
    rm->coin->SetResource(50.f);
    rm->coin->IncreaseResource(25.f);
    // One raise for the set and one for the increase, although an increase also runs the set
    // callback, as the order check below shows.
    EXPECT_EQ(raised, 2);
    EXPECT_TRUE(rm->coin->DecreaseResource(75.f));  // exactly the balance
    EXPECT_EQ(rm->coin->GetResource(), 0.f);
    EXPECT_EQ(raised, 3);
    EXPECT_FALSE(rm->coin->DecreaseResource(1.f));  // short: nothing changes
    EXPECT_EQ(raised, 3);
    // The default of -1 tells a stored zero from a missing key.
    EXPECT_EQ(PlayerPrefs::GetFloat("Coin", -1.f), 0.f);
    // Set runs before increase.
    std::string order;
    rm->coin->setFunc = [&] { order += "set "; };
    rm->coin->increaseFunc = [&] { order += "increase"; };
    rm->coin->IncreaseResource(1.f);
    EXPECT_EQ(order, "set increase");
}

// Whatever a price, an earning or the stored value says, the wallet stays a finite amount
// from 0 up to its cap.
TEST_F(EconomyTest, CoinsNeverGoNegativeInfiniteOrNaN) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Stored {
        float value, loaded;
    };
    // Each row pairs a stored value with the balance it should load as. NaN has its own row
    // because it compares false with every number and can slip past a range check.
    for (Stored c : {Stored{-2637.f, 0.f}, Stored{inf, ResourceSystem::Resource::kMaxAmount}, Stored{-inf, 0.f}, Stored{nan, 0.f},
                     Stored{1e38f, ResourceSystem::Resource::kMaxAmount}, Stored{125.5f, 125.5f}}) {
        SCOPED_TRACE(FloatToText(c.value));
        PlayerPrefs::UseInMemory();
        PlayerPrefs::SetFloat("Coin", c.value);
        // Loading happens in the constructor, so the stored value has to be in place first.
        ResourceSystem::Resource coin("Coin");
        EXPECT_EQ(coin.GetResource(), c.loaded);
    }

    auto* rm = MakeWallet();
    auto& coin = *rm->coin;
    coin.SetResource(100.f);
    for (float bad : {-50.f, inf, -inf, nan}) {
        SCOPED_TRACE(FloatToText(bad));
        coin.IncreaseResource(bad);
        EXPECT_FALSE(coin.DecreaseResource(bad));  // a negative price would pay out
        // Setting a negative amount empties the wallet, so -50 and -inf are swapped for 100 here
        // to keep the balance steady. Positive infinity and NaN (for which bad < 0 is false) are
        // passed on, and the set must ignore them. A stored infinity is treated differently: it
        // loads as the cap.
        coin.SetResource(bad < 0.f ? 100.f : bad);
        EXPECT_EQ(coin.GetResource(), 100.f);
    }
    coin.SetResource(-5.f);
    EXPECT_EQ(coin.GetResource(), 0.f);
    coin.SetResource(1e30f);
    // 3e38 is still finite, just under the largest float of about 3.4e38, so it is accepted as an
    // earning and the sum is cut to the cap.
    coin.IncreaseResource(3e38f);
    EXPECT_EQ(coin.GetResource(), ResourceSystem::Resource::kMaxAmount);
    EXPECT_EQ(PlayerPrefs::GetFloat("Coin"), ResourceSystem::Resource::kMaxAmount);

    // A negative cost coefficient never reaches a price (refused at the wallet all the same).
    ABTestManager::costCoef = -1000.f;
    coin.SetResource(10.f);
    // Taken raw, the price would be 100 x -1000 = -100000, and subtracting that would add coins to
    // the 10 held.
    ResourceAffordableAndPurchase::Purchase(Cost{ResourceSystem::CostResourceTypes::Coin, 100.f});
    EXPECT_EQ(coin.GetResource(), 10.f);
}

TEST_F(EconomyTest, PricesIn32BitFloats) {
    auto* rm = MakeWallet();
    Cost c{ResourceSystem::CostResourceTypes::Coin, 100.f};
    EXPECT_LT(c.CostAtt(), 117.f);  // 100 x 1.17f is just under 117
    EXPECT_EQ(FloatToText(c.CostAtt()), "117");
    rm->coin->SetResource(116.9f);
    EXPECT_FALSE(ResourceAffordableAndPurchase::CanAfford(c));
    rm->coin->SetResource(117.f);
    EXPECT_TRUE(ResourceAffordableAndPurchase::CanAfford(c));
    ResourceAffordableAndPurchase::Purchase(c);
    // Floats just below 117 lie about 0.0000076 apart. The price is one such step under 117, and
    // that step is what remains after paying.
    float left = rm->coin->GetResource();
    EXPECT_GT(left, 0.f);  // a tiny fraction stays
    EXPECT_LT(left, 0.001f);
    EXPECT_EQ(PlayerPrefs::GetFloat("Coin"), left);  // stored with the fraction
    // A coefficient arriving later changes every price from then on.
    ABTestManager::costCoef = 1.3f;
    // The same Cost object now answers 100 x 1.3, so the price is worked out at each call and not
    // kept from the first one.
    EXPECT_FLOAT_EQ(c.CostAtt(), 130.f);
    // An unknown currency.
    Cost bad{static_cast<ResourceSystem::CostResourceTypes>(7), 1.f};
    // A currency outside the enum can't be afforded, and buying with it only logs an error and
    // leaves the coins alone.
    EXPECT_FALSE(ResourceAffordableAndPurchase::CanAfford(bad));
    ResourceAffordableAndPurchase::Purchase(bad);
    EXPECT_TRUE(Log::Contains("Resource type no not exist.", LogLevel::Error));
    EXPECT_EQ(rm->coin->GetResource(), left);
}

// Each stat gets six values but five prices: a price pays for the step from one value to the next,
// so the two lists must keep this difference of one. The header text selects the stat's
// coefficient and has to match exactly.
PlayerStatsDatabase MakeDb() {
    PlayerStatsDatabase db;
    const char* headers[] = {"MONEY", "EXPLOSION", "TRAFFIC"};
    for (int i = 0; i < 3; ++i) {
        auto& s = db.playerStats[static_cast<size_t>(i)];
        s.header = headers[i];
        s.statValues = {1.f, 2.f, 3.f, 4.f, 5.f, 6.f};
        for (int k = 0; k < 5; ++k) s.upgradeCosts.push_back(Cost{ResourceSystem::CostResourceTypes::Coin, 100.f});
    }
    return db;
}

TEST_F(EconomyTest, StatsLevelsValuesAndCoefficients) {
    auto db = MakeDb();
    db.Initialize();
    // Initialize writes an entry for each stat even while its level is still 0.
    for (const char* key : {"Stat Money", "Stat Explode", "Stat Traffic"}) EXPECT_TRUE(PlayerPrefs::HasKey(key));
    auto& traffic = db[PlayerStatTypes::Traffic];
    EXPECT_EQ(traffic.Level(), 0);
    EXPECT_EQ(traffic.StatValue(), 1.f);
    // A subscriber sees the new level inside the channel.
    int raised = 0;
    float seen = 0;
    Subscription s(PlayerStatsDatabase::OnStatTrafficSet, [&] {
        ++raised;
        seen = traffic.StatValue();
    });
    traffic.LevelUp();
    EXPECT_EQ(raised, 1);
    // Were the channel raised before the level changed, the handler would have read 1.
    EXPECT_EQ(seen, 2.f);
    EXPECT_EQ(PlayerPrefs::GetInt("Stat Traffic"), 1);
    EXPECT_TRUE(Log::Contains("Level Up", LogLevel::Info));
    // Remote coefficient arrives: the next read changes without a level change.
    ABTestManager::trafficStatCoef = 1.5f;
    // Level 1 has the base value 2, and 2 x 1.5 = 3.
    EXPECT_EQ(traffic.StatValue(), 3.f);
    // Five prices allow levels 0..5; at 5 the value is the sixth entry.
    for (int i = 0; i < 4; ++i) traffic.LevelUp();
    // One level-up earlier and four here make 5, the number of prices.
    EXPECT_TRUE(traffic.IsLevelMax());
    EXPECT_EQ(traffic.StatValue(), 6.f * 1.5f);
    // Levels persist across a restart.
    auto db2 = MakeDb();
    db2.Initialize();
    // The second database was built from scratch, so its 5 can only come from the store.
    EXPECT_EQ(db2[PlayerStatTypes::Traffic].Level(), 5);
    EXPECT_EQ(db2[PlayerStatTypes::Money].Level(), 0);
}

TEST_F(EconomyTest, UnknownHeaderLogsAndUsesOne) {
    auto db = MakeDb();
    db.playerStats[0].header = "money";  // case matters
    // Cleared so that the count below covers just the two reads.
    Log::Clear();
    EXPECT_EQ(db.playerStats[0].StatValue(), 1.f);
    EXPECT_EQ(db.playerStats[0].StatValue(), 1.f);
    // The fallback is not remembered: each read looks the header up again and logs again.
    EXPECT_EQ(Log::Count("CANNOT MATCH COEFFICIENT STRING"), 2);
}

TEST_F(EconomyTest, TunableValuesOffline) {
    // The cost coefficient is the one that doesn't start at 1, so prices are above their base
    // amount even with no remote values.
    EXPECT_FLOAT_EQ(ABTestManager::costCoef, 1.17f);
    EXPECT_FLOAT_EQ(ABTestManager::explosionStatCoef, 1.f);
    EXPECT_FLOAT_EQ(ABTestManager::extraMoneyCoef, 1.f);
    EXPECT_FLOAT_EQ(ABTestManager::trafficStatCoef, 1.f);
    EXPECT_FLOAT_EQ(ABTestManager::adCooldownDuration, 40.f);
    EXPECT_FLOAT_EQ(ABTestManager::gameStartAdCooldownDuration, 3.f);
    EXPECT_TRUE(static_cast<bool>(ABTestManager::isLatestVersion));
}

}  // namespace
}  // namespace pileup
