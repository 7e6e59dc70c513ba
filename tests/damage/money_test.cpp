#include "DamageRig.h"
#include "car/CollectablesActions.h"

namespace pileup {
namespace {

using namespace damagetest;

class MoneyTest : public DamageTest {
protected:
    DamageCalculator* Calculator(float damage, bool exploded = false, float boost = 1.f) {
        auto* dc = GameObject::Create("Car")->AddComponent<DamageCalculator>();
        dc->playerStatsDatabase = &stats;
        dc->levelsSO = &levels;
        dc->GiveDamage(damage);
        dc->isExploded = exploded;
        dc->currentMoneyBoostCoefficient = boost;
        return dc;
    }
    // Income coefficient C through the level: (0.5 * level + 1) + 1.5 * loops, one level in the list.
    void SetLevel(int level) { levels.currentLevel = level; }
};

TEST_F(MoneyTest, EarnedMoneyIsBoostTimesDamageTimesStatTimesIncomeTruncated) {
    struct Row {
        float damage;
        bool exploded;
        float stat;
        int level;  // C = 1 at level 0, 3 at level 1 (one level in the list: each level is a loop)
        float boost;
        int32_t money;
    } rows[] = {
        {10.f, false, 1.f, 0, 1.5f, 15},    {10.9f, false, 1.f, 0, 1.f, 10}, {0.f, true, 1.f, 0, 1.f, 100},  // the bonus alone
        {0.f, true, 2.f, 1, 1.5f, 900},                                                                      // 100 * 2 * 3 * 1.5
        {2.5f, true, 1.f, 0, 1.f, 102},     {2.99f, false, 1.f, 0, 1.f, 2},  {0.f, false, 1.f, 0, 1.f, 0},
        {-2.9f, false, 1.f, 0, 1.f, -2},     // toward zero, not down
        {1.f, false, 1.17f, 0, 100.f, 116},  // 100 * 1.17f is 116.99999 in floats
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.damage << " exploded=" << r.exploded << " S=" << r.stat << " level=" << r.level
                                          << " boost=" << r.boost);
        SetMoneyStat(r.stat);
        SetLevel(r.level);
        DamageCalculator* dc = Calculator(r.damage, r.exploded, r.boost);
        EXPECT_EQ(dc->EarnedMoney(), r.money);
        Destroy(dc->gameObject());
        Frames(1);
    }
}

TEST_F(MoneyTest, TotalIsTheSumOfTruncatedCars) {
    EXPECT_EQ(DamageCalculator::GetTotalEarnedMoney(), 0) << "no calculators";
    Calculator(2.6f);
    Calculator(2.6f);
    EXPECT_EQ(DamageCalculator::GetTotalEarnedMoney(), 4) << "2 + 2, not trunc(5.2)";
    DamageCalculator* pooled = Calculator(50.f);
    EXPECT_EQ(DamageCalculator::GetTotalEarnedMoney(), 54);
    pooled->gameObject()->SetActive(false);  // a car back in the pool drops out of the total
    EXPECT_EQ(DamageCalculator::GetTotalEarnedMoney(), 4);
    pooled->gameObject()->SetActive(true);  // and keeps its counter when handed out again
    pooled->SetEnabled(false);              // a disabled calculator on an active car still counts
    EXPECT_EQ(DamageCalculator::GetTotalEarnedMoney(), 54);
}

TEST_F(MoneyTest, MoneyPickUpReplacesTheBoostOfEnabledCalculatorsOnly) {
    DamageCalculator* a = Calculator(10.f);
    DamageCalculator* b = Calculator(10.f);
    b->SetEnabled(false);
    CollectablesActions::OnMoneyBoostCollect.Raise(3.f);
    CollectablesActions::OnMoneyBoostCollect.Raise(2.f);
    EXPECT_EQ(a->currentMoneyBoostCoefficient, 2.f) << "replaced, not multiplied";
    EXPECT_EQ(b->currentMoneyBoostCoefficient, 1.f);
    b->SetEnabled(true);
    EXPECT_EQ(b->currentMoneyBoostCoefficient, 1.f) << "enabled later keeps its old value";
    EXPECT_EQ(a->EarnedMoney(), 20);
    Destroy(a->gameObject());
    Frames(1);
    CollectablesActions::OnMoneyBoostCollect.Raise(5.f);  // a destroyed car no longer listens
    EXPECT_EQ(b->currentMoneyBoostCoefficient, 5.f);
}

TEST_F(MoneyTest, ImpactsFeedTheCounterWithTheirRelativeSpeed) {
    CarOptions s;
    s.body = false;
    CarRig c = Car(s);
    Frames(1);
    const Vec3 contact(0.f);
    c.deformer->Deform(Vec3(3.f, 4.f, 0.f), &contact, false);
    EXPECT_FLOAT_EQ(c.damage->damageCounter, 5.f);
    EXPECT_EQ(c.damage->EarnedMoney(), 5);
}

}  // namespace
}  // namespace pileup
