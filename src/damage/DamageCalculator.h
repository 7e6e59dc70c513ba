#pragma once
// A car's damage points and the money they turn into.
#include <cstdint>

#include "platform/core/Component.h"
#include "platform/core/Event.h"

namespace pileup {

class LevelsSO;
class PlayerStatsDatabase;

class DamageCalculator : public Component {
public:
    bool isExploded = false;
    float explosionBonus = 100.f;
    float currentMoneyBoostCoefficient = 1.f;
    LevelsSO* levelsSO = nullptr;  // the shared assets when left empty
    PlayerStatsDatabase* playerStatsDatabase = nullptr;
    float damageCounter = 0.f;

    void GiveDamage(float damage) { damageCounter += damage; }
    // This car's money, truncated toward zero.
    int32_t EarnedMoney() const;
    // Sum over every calculator on an active object of the loaded scene; each car truncated first.
    static int32_t GetTotalEarnedMoney();
    void OnCollectMoneyBoost(float boost) { currentMoneyBoostCoefficient = boost; }

    void OnEnable() override;
    void OnDisable() override;

private:
    Subscription moneyBoost_;
};

}  // namespace pileup
