/*
 * Animates coins flying to the coin display and keeps the displayed amount in step with them.
 * PayOut and PickUp each create a Flight record shared by their coins; Launch creates the coins
 * and their tweens, and Land counts each arrival, updates the text and punches the display. The
 * payouts_ counter decides who owns the text: while it is above zero, changes to the wallet are
 * not written, and the last payout to finish writes the true balance.
 */
#include "ui/CoinFly.h"

#include <algorithm>
#include <cmath>

#include "car/CollectablesActions.h"
#include "car/PlayerCarController.h"
#include "platform/audio/SoundFx.h"
#include "platform/core/FloatText.h"
#include "platform/core/GameObject.h"
#include "platform/gfx/Camera.h"
#include "platform/tween/Ease.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "progression/Resource.h"

namespace pileup {

using ResourceSystem::ResourceActions;
using ResourceSystem::ResourceManager;

namespace {

constexpr int kPickUpCoins = 5;
constexpr float kPopTime = 0.25f;

Vec2 Bezier(Vec2 a, Vec2 c, Vec2 b, float t) {
    const float u = 1.f - t;
    return a * (u * u) + c * (2.f * u * t) + b * (t * t);
}

}  // namespace

void CoinFlyController::OnEnable() {
    coinSet_ = Subscription(ResourceActions::OnCoinSet, [this] {
        // A payout counts itself up; any other change shows at once.
        if (payouts_ == 0 && shown_up_) WriteBalance();
    });
    moneyBoost_ = Subscription(CollectablesActions::OnMoneyBoostCollect, [this](float multiplier) {
        Camera* cam = Camera::main();
        PlayerCarController* car = FindObjectOfType<PlayerCarController>();
        if (!cam || !car) return;
        const Vec3 p = cam->WorldToScreenPoint(car->transform().position() + Vec3(0.f, 1.f, 0.f));
        // A point behind the camera has no meaningful screen position, so no coins start from it.
        if (p.z <= 0.f) return;
        PickUp(Vec2(p.x, p.y), "x" + FloatToText(multiplier));
    });
}

void CoinFlyController::OnDisable() {
    coinSet_.Reset();
    moneyBoost_.Reset();
}

float CoinFlyController::WalletBalance() const {
    ResourceManager* rm = ResourceManager::instance.get();
    // Without a wallet the last shown amount stands in, so the display keeps its value.
    return rm && rm->coin ? rm->coin->GetResource() : shown_;
}

void CoinFlyController::WriteBalance() {
    shown_ = WalletBalance();
    if (Text* t = displayText.get()) t->SetText(FloatToText(shown_));
}

void CoinFlyController::Pop(bool in) {
    RectTransform* d = display.get();
    if (!d || shown_up_ == in) return;
    shown_up_ = in;
    // A pop still running the other way would fight over the scale, so it is stopped first.
    Tweens::Kill(d->transform());
    Tweens::Scale(d->transform(), in ? 1.f : 0.f, kPopTime).SetEase(in ? Ease::OutBack : Ease::InBack).SetUpdate(true);
}

void CoinFlyController::ShowDisplay() {
    if (payouts_ == 0) WriteBalance();
    Pop(true);
}

void CoinFlyController::PayOut(Vec2 fromScreen, float amount) {
    // Written as a negated comparison so that NaN is turned away too.
    if (!(amount > 0.f)) return;
    auto flight = std::make_shared<Flight>();
    // A payout while another is in flight starts where that one ends.
    flight->from = payouts_ > 0 ? payoutEnd_ : WalletBalance();
    flight->amount = amount;
    payoutEnd_ = flight->from + amount;
    // At one coin per 40, an amount of 100 gives 2.5, rounded up to 3 coins; 1000 would give 25
    // and is capped at maxCoins, 12 by default.
    flight->coins = std::clamp(static_cast<int>(std::ceil(amount * coinsPerAmount)), 1, std::max(maxCoins, 1));
    if (payouts_ == 0) {
        shown_ = flight->from;
        if (Text* t = displayText.get()) t->SetText(FloatToText(shown_));
    }
    ++payouts_;
    Pop(true);
    // The counter is lowered here only if Launch fails; otherwise Land lowers it with the flight's
    // last coin.
    if (!Launch(fromScreen, flight->coins, flight) && --payouts_ == 0) WriteBalance();  // nothing to fly in
}

void CoinFlyController::PickUp(Vec2 fromScreen, const std::string& label) {
    auto flight = std::make_shared<Flight>();
    flight->coins = kPickUpCoins;
    flight->label = label;
    // The boost shows as the display comes up; its coins punch it as they land.
    if (Text* t = displayText.get()) t->SetText(label);
    Pop(true);
    Launch(fromScreen, flight->coins, flight);
}

bool CoinFlyController::Launch(Vec2 fromScreen, int coins, const std::shared_ptr<Flight>& flight) {
    RectTransform* area = layer.get();
    if (!area) return false;
    Vec2 from(0.f);
    if (!area->ScreenPointToLocal(fromScreen, from)) return false;
    for (int i = 0; i < coins; ++i) {
        GameObject* coin = CreateUIObject("FlyingCoin", &area->transform());
        auto* rt = coin->GetComponent<RectTransform>();
        // Anchoring at the layer's pivot lets a point in the layer's local space serve directly as
        // anchoredPosition.
        rt->SetAnchors(area->pivot, area->pivot);
        rt->sizeDelta = Vec2(coinSize);
        rt->anchoredPosition = from;
        // Zero scale keeps the coin unseen until its staggered start.
        coin->transform().SetLocalScale(Vec3(0.f));
        auto* img = coin->AddComponent<UIImage>();
        img->shape = ImageShape::Icon;
        img->icon = Icon::Coin;
        img->raycastTarget = false;
        flying_.push_back(coin);

        // A burst round the start (the golden angle spreads any count evenly), then a curve that
        // swings out to alternate sides.
        const float a = 2.39996f * static_cast<float>(i);
        // The distance from the start cycles through 40, 54, 68 and 82 units.
        const Vec2 start = from + Vec2(std::cos(a), std::sin(a)) * (40.f + 14.f * static_cast<float>(i % 4));
        // The sign picks the side and the rest varies the swing between 0.6 and 1: the first four
        // coins get 0.6, -0.8, 1 and -0.7.
        const float side = (i % 2 == 0 ? 1.f : -1.f) * (0.6f + 0.4f * static_cast<float>((i * 7) % 5) / 4.f);
        Ref<RectTransform> to = target;
        Ref<RectTransform> in = layer;
        const float swing = bend;
        Tween fly = Tweens::Float(0.f, 1.f, flightTime, [rt, coin, start, side, to, in, swing](float t) {
            Vec2 end = start;
            // The end is worked out on every step, so the coin follows a target that moves or is
            // still scaling up. If the target is gone, the coin stays at its start.
            if (RectTransform* dst = to.get(); dst && in) in->ScreenPointToLocal(dst->ScreenCenter(), end);
            const Vec2 d = end - start;
            // The control point is the midpoint pushed out at right angles to the path, in
            // proportion to its length.
            const Vec2 mid = (start + end) * 0.5f + Vec2(-d.y, d.x) * (swing * side);
            const float eased = t * t * (3.f - 2.f * t);  // slow off the mark, quick into the display
            rt->anchoredPosition = Bezier(start, mid, end, eased);
            // Pops up to full size, shrinks a little into the icon.
            const float grow = EaseEvaluate(Ease::OutBack, std::min(t / 0.25f, 1.f));
            coin->transform().SetLocalScale(Vec3(std::max(grow * (1.f - 0.3f * t * t), 0.001f)));
        });
        // Linear because the callback does its own easing. The link ties the tween to the coin,
        // whose raw pointers the callback holds.
        fly.SetEase(Ease::Linear).SetDelay(stagger * static_cast<float>(i)).SetUpdate(true).SetLink(coin);
        Ref<CoinFlyController> self(this);
        fly.OnComplete([self, coin, flight] {
            if (self) self->Land(coin, flight);
        });
    }
    return true;
}

void CoinFlyController::Land(GameObject* coin, const std::shared_ptr<Flight>& flight) {
    auto it = std::find(flying_.begin(), flying_.end(), coin);
    // Only a coin still listed as flying counts, so none can land twice.
    if (it == flying_.end()) return;
    flying_.erase(it);
    const auto* rt = coin->GetComponent<RectTransform>();
    // Read before the coin is destroyed, for the listeners of onCoinLanded.
    const Vec2 at = rt ? rt->ScreenCenter() : Vec2(0.f);
    Destroy(coin);
    onCoinLanded.Raise(at);
    ++flight->landed;
    const bool last = flight->landed >= flight->coins;
    Text* text = displayText.get();
    if (!flight->label.empty()) {
        if (text) text->SetText(flight->label);
    } else if (last) {
        if (--payouts_ == 0) WriteBalance();
    } else {
        // Each coin adds an equal share: from 100 with 90 paid in 3 coins, the display shows 130,
        // then 160, and the last coin brings the wallet's own balance if no other payout is in
        // flight.
        shown_ = flight->from + flight->amount * static_cast<float>(flight->landed) / static_cast<float>(flight->coins);
        if (text) text->SetText(FloatToText(std::floor(shown_)));
    }
    if (RectTransform* d = display.get()) {
        Transform* t = &d->transform();
        // Coins can land closer together than a punch lasts, so each landing drops the running
        // tween and starts again from full size.
        Tweens::Kill(*t);
        shown_up_ = true;
        t->SetLocalScale(Vec3(1.f));
        const float back = punchTime;
        Tweens::Scale(*t, punchScale, punchTime).SetUpdate(true).OnComplete([t, back] {
            Tweens::Scale(*t, 1.f, back).SetUpdate(true);
        });
    }
    SoundFx::Play("tick", 0.7f, 1.f + 0.5f * static_cast<float>(flight->landed) / static_cast<float>(flight->coins));
    if (last && !flight->label.empty()) {
        // The pick-up's display goes again a while after its last coin, unless more came since.
        const int stamp = ++hideStamp_;
        Ref<CoinFlyController> self(this);
        Tweens::Float(0.f, 1.f, pickUpShowTime, [](float) {}).SetUpdate(true).SetLink(this).OnComplete([self, stamp] {
            if (self && self->hideStamp_ == stamp && self->payouts_ == 0 && self->flying_.empty()) self->Pop(false);
        });
    }
}

}  // namespace pileup
