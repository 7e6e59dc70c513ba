/*
 * Counts earned money up toward a target, and shows the sum earned over a car.
 * StartTargetMoneyCounter scales the counter open while one float tween drives the text, slider,
 * ticks and target feedback; when that tween completes, the counter scales shut and its object is
 * deactivated. The car labels work apart from this and stay hidden until OnShowEarnedMoneyLabel is
 * raised.
 */
#include "ui/TargetMoneyCounter.h"

#include <algorithm>

#include "damage/DamageCalculator.h"
#include "platform/audio/SoundFx.h"
#include "platform/core/FloatText.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"

namespace pileup {

void TargetMoneyCounter::Awake() {
    Singleton<TargetMoneyCounter>::Awake();
    // A duplicate that did not become the instance leaves the counter's scale alone.
    if (instance.get() != this) return;
    if (moneyCounterParent) {
        // The full size must be read before the scale is zeroed: the opening tween grows back to
        // it, and the label layout uses it to find the counter's bottom edge.
        defaultScale = moneyCounterParent->localScale();
        moneyCounterParent->SetLocalScale(Vec3(0.f));
    }
}

Tween TargetMoneyCounter::StartTargetMoneyCounter(float earned, float target, float duration) {
    // Each run gets its own Count, shared with the tween's callback, so a new run starts with no
    // ticks played and the target not yet reached.
    auto count = std::make_shared<Count>();
    count->target = target;
    count_ = count;
    Log::Info("Money Counter");
    gameObject()->SetActive(true);
    if (moneyCounterParent) Tweens::Scale(*moneyCounterParent, defaultScale, 1.f).SetEase(moneyCounterOpenCloseScaleEase);
    if (Text* t = targetMoney_TXT.get()) t->SetText("Target - $" + FloatToText(target));
    if (Slider* s = targetMoneySlider.get()) {
        s->SetMinValue(0.f);
        // A target of 600 gives a maximum of 800.
        s->SetMaxValue(target * 100.f / 75.f);  // the target sits at three quarters of the bar
    }
    Tween counting = Tweens::Float(0.f, earned, duration, [this, count](float v) {
        if (Text* t = currentEarnedMoney_TXT.get()) t->SetText(MoneyText(static_cast<int>(v)));
        if (Slider* s = targetMoneySlider.get()) s->SetValue(v);
        TickSound(*count, v);
        // The flag limits the payoff sound and the bar's stretch to one time per run, though later
        // steps also stay at or above the target.
        if (v >= count->target && !count->reached) {
            count->reached = true;
            SoundFx::Play("payoff");
            DOYoyoScale();
        }
    });
    counting.SetEase(sliderEase).SetLink(this);
    counting.OnComplete([this] {
        if (!moneyCounterParent) {
            gameObject()->SetActive(false);
            return;
        }
        GameObject* self = gameObject();
        Tweens::Scale(*moneyCounterParent, Vec3(0.f), 1.f).SetEase(moneyCounterOpenCloseScaleEase).SetLink(this).OnComplete([self] {
            self->SetActive(false);
        });
    });
    // This tween covers the counting only; the one-second closing starts after it completes.
    return counting;
}

void TargetMoneyCounter::TickSound(Count& count, float value) {
    // A tick each time the shown sum changes, no closer than tickInterval, rising in pitch
    // toward the target (an octave up when it is reached).
    const int shown = static_cast<int>(value);
    if (shown == count.shown) return;
    // Stored before the interval test, so a change that comes too soon is dropped, not played
    // late. A negative lastTick means no tick has played yet.
    count.shown = shown;
    const float now = Time::unscaledTime();
    if (count.lastTick >= 0.f && now - count.lastTick < tickInterval) return;
    count.lastTick = now;
    // With a target of 600, a value of 300 plays at pitch 1.5 and 600 or more at 2. A target of
    // zero or less goes straight to 2.
    const float progress = count.target > 0.f ? std::clamp(value / count.target, 0.f, 1.f) : 1.f;
    SoundFx::Play("tick", 1.f, 1.f + progress);
}

Sequence TargetMoneyCounter::DOYoyoScale() {
    Sequence s = Tweens::NewSequence();
    if (!sliderParent) return s;
    s.Append(Tweens::ScaleX(*sliderParent, yoyoScale, yoyoDuration));
    s.Append(Tweens::ScaleX(*sliderParent, 1.f, yoyoDuration));
    return s;
}

Tween TargetMoneyCounter::TargetMoneyTest() {
    return StartTargetMoneyCounter(static_cast<float>(earnedMoney), static_cast<float>(targetMoney), targetMoneyDuration);
}

void EarnedMoneyLabelController::Awake() { damageCalculator = GetComponent<DamageCalculator>(); }

void EarnedMoneyLabelController::Start() {
    // Only the canvas is disabled, so this component stays subscribed and can show the label
    // later.
    if (Canvas* c = earnedMoneyCanvas.get()) c->SetEnabled(false);
}

void EarnedMoneyLabelController::OnEnable() {
    show_ = Subscription(OnShowEarnedMoneyLabel, [this] { EnableEarnedMoneyLabel(); });
}

void EarnedMoneyLabelController::OnDisable() { show_.Reset(); }

void EarnedMoneyLabelController::EnableEarnedMoneyLabel() {
    if (Canvas* c = earnedMoneyCanvas.get()) c->SetEnabled(true);
    Text* t = earnedMoneyText.get();
    if (!t) return;
    // The sum is read when the label is shown; a label without a DamageCalculator reads "You"
    // instead.
    if (DamageCalculator* d = damageCalculator.get())
        t->SetText(MoneyText(d->EarnedMoney()));
    else
        t->SetText("You");
}

}  // namespace pileup
