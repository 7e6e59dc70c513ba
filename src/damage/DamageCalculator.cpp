/*
 * Works out a car's money afresh on each request: damage points, plus a bonus once exploded, times
 * a stat, the level income and the latest money boost. The boost multiplies the whole sum,
 * including damage dealt before it arrived.
 */
#include "damage/DamageCalculator.h"

#include <cmath>
#include <limits>

#include "car/CollectablesActions.h"
#include "platform/core/GameObject.h"
#include "progression/Levels.h"
#include "progression/PlayerStats.h"

namespace pileup {

namespace {
// Truncation toward zero; out-of-range and NaN money saturate instead of being undefined.
int32_t TruncateMoney(float money) {
    if (std::isnan(money)) return 0;
    // As a float this limit rounds up to 2147483648, the first value the cast could not hold,
    // hence >=.
    if (money >= 2147483647.f) return std::numeric_limits<int32_t>::max();
    if (money <= -2147483648.f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(money);
}
}  // namespace

void DamageCalculator::OnEnable() {
    moneyBoost_ = Subscription(CollectablesActions::OnMoneyBoostCollect, [this](float boost) { OnCollectMoneyBoost(boost); });
}

// The last boost received stays in force after unsubscribing.
void DamageCalculator::OnDisable() { moneyBoost_.Reset(); }

int32_t DamageCalculator::EarnedMoney() const {
    float d = damageCounter;
    // An exploded car with 250 points, bonus 100, stat 2, income 1.5 and boost 1 earns 1050.
    if (isExploded) d += explosionBonus;
    const PlayerStatsDatabase& stats = playerStatsDatabase ? *playerStatsDatabase : PlayerStatsDatabase::Asset();
    const LevelsSO& levels = levelsSO ? *levelsSO : LevelsSO::Asset();
    float s = stats.playerStats[0].StatValue();
    float c = levels.CurrentIncomeCoefficient();
    float money = currentMoneyBoostCoefficient * ((d * s) * c);
    return TruncateMoney(money);
}

int32_t DamageCalculator::GetTotalEarnedMoney() {
    // Wraps like the 32-bit sum it is, rather than overflowing into undefined behaviour.
    uint32_t total = 0;
    for (DamageCalculator* dc : FindObjectsOfType<DamageCalculator>()) total += static_cast<uint32_t>(dc->EarnedMoney());
    return static_cast<int32_t>(total);
}

}  // namespace pileup
