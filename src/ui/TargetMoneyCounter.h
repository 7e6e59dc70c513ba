#pragma once
// The run's earnings counted up against the level's target, and the money labels over the cars.
#include <memory>

#include "platform/core/Event.h"
#include "platform/core/Singleton.h"
#include "platform/core/StaticReset.h"
#include "platform/tween/Ease.h"
#include "platform/tween/Tween.h"

namespace pileup {

class Canvas;
class DamageCalculator;
class Slider;
class Text;
class Transform;

class TargetMoneyCounter : public Utility::Singleton<TargetMoneyCounter> {
public:
    Ref<Text> currentEarnedMoney_TXT;
    Ref<Text> targetMoney_TXT;
    Transform* sliderParent = nullptr;
    Ref<Slider> targetMoneySlider;
    Transform* moneyCounterParent = nullptr;
    float yoyoScale = 1.2f;
    float yoyoDuration = 0.2f;
    Ease sliderEase = Ease::OutQuart;
    Ease moneyCounterOpenCloseScaleEase = Ease::InOutBack;
    Vec3 defaultScale{1.f};
    int earnedMoney = 30;
    int targetMoney = 75;
    float targetMoneyDuration = 5.f;
    float tickInterval = 0.06f;  // real seconds between the counting ticks, at the closest

    // Opens the counter and counts 0 -> earned over `duration`; returns the counting tween, whose
    // own completion step (closing the counter) runs before any the caller adds.
    Tween StartTargetMoneyCounter(float earnedMoney, float targetMoney, float duration);
    Sequence DOYoyoScale();
    Tween TargetMoneyTest();

    void Awake() override;

private:
    struct Count {
        float target = 0.f;
        bool reached = false;
        int shown = 0;
        float lastTick = -1.f;
    };
    void TickSound(Count& count, float value);
    std::shared_ptr<Count> count_;
};

// The money one car earned, shown over it when the earn feedback begins.
class EarnedMoneyLabelController : public Component {
public:
    // Shows every label at once; the earn feedback state raises it (as its OnShowEarnedMoneyLabel).
    static inline Event<> OnShowEarnedMoneyLabel;
    static inline const StaticReset onShowEarnedMoneyLabelReset{OnShowEarnedMoneyLabel};

    Ref<Canvas> earnedMoneyCanvas;
    Ref<Text> earnedMoneyText;
    Ref<DamageCalculator> damageCalculator;

    void EnableEarnedMoneyLabel();

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    Subscription show_;
};

}  // namespace pileup
