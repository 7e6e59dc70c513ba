#include "scenes/AutoPlayer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "damage/CarExplosionUIHandler.h"
#include "damage/DamageCalculator.h"
#include "flow/GameController.h"
#include "flow/RunStateIndex.h"
#include "platform/core/FloatText.h"
#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/core/Time.h"
#include "platform/services/Ads.h"
#include "platform/ui/UI.h"
#include "progression/Levels.h"
#include "progression/PlayerStats.h"
#include "progression/Resource.h"
#include "ui/FinalUIController.h"
#include "ui/PlayerStatCardController.h"

namespace pileup {

namespace {
constexpr double kTapGap = 0.6;  // real seconds between taps, so panels can animate
}

AutoPlayer::AutoPlayer(int runLimit) : EngineSystem(SystemSlot::AutoPlay), runLimit_(runLimit) { Engine::Get().AddSystem(this); }

AutoPlayer::~AutoPlayer() { Engine::Get().RemoveSystem(this); }

void AutoPlayer::Hold(Vec2 pos) {
    if (!fingerDown_)
        Input::PointerDown(0, pos);
    else if (pos != finger_)
        Input::PointerMove(0, pos);
    fingerDown_ = true;
    finger_ = pos;
}

void AutoPlayer::Release() {
    if (fingerDown_) Input::PointerUp(0, finger_);
    fingerDown_ = false;
}

bool AutoPlayer::Tap(Button* button) {
    if (!button || !button->isActiveAndEnabled() || !button->IsInteractable()) return false;
    auto* rt = button->GetComponent<RectTransform>();
    if (!rt) return false;
    Release();
    Input::PointerDown(0, rt->ScreenCenter());
    finger_ = rt->ScreenCenter();
    tapping_ = true;
    lastTap_ = Time::unscaledTimeAsDouble();
    return true;
}

bool AutoPlayer::BuyUpgrade() {
    for (auto* card : FindObjectsOfType<PlayerStatCardController>()) {
        PlayerStatsDatabase* db = card->playerStatsDatabase ? card->playerStatsDatabase : &PlayerStatsDatabase::Asset();
        const PlayerStats& stat = (*db)[card->playerStatType];
        // Only what the coins pay for: a tap on an unaffordable card would ask for an ad.
        if (stat.IsLevelMax() || !ResourceAffordableAndPurchase::CanAfford(stat.UpgradeCost())) continue;
        if (Tap(card->button.get())) {
            ++upgradesBought_;
            if (std::getenv("PILEUP_AUTOPLAY_DEBUG")) std::printf("autoplay: tap card %s\n", card->gameObject()->name.c_str());
            return true;
        }
    }
    return false;
}

bool AutoPlayer::TapPanelButton() {
    auto f = FinalUIController::instance;
    if (f == nullptr) return false;
    for (auto* panel :
         {f->earnedMoneyUI.get(), f->newCarUI.get(), f->newMapUI.get(), f->nextLevelFeedbackUI.get(), f->loseUI.get()}) {
        if (panel && panel->gameObject()->activeInHierarchy() && Tap(panel->ProceedButton())) return true;
    }
    return false;
}

// A full-screen ad is closed as a player closes it: a tap on its close button once that is live,
// and for a rewarded video once the reward is in (with ads_auto_close off nothing else would).
bool AutoPlayer::CloseAd() {
    AdsNetwork& net = AdsNetwork::Get();
    if (!net.IsShowingFullScreen()) return false;
    const AdScreenState s = net.Screen();
    const double now = Time::unscaledTimeAsDouble();
    if (!s.canClose || (s.kind == AdKind::Rewarded && !s.rewardEarned) || now - lastTap_ <= kTapGap) return true;
    const Vec2 screen = Input::screenSize();
    const AdRect close = AdsNetwork::Layout(screen.x, screen.y, net.BannerPlace()).closeButton;
    // Layout counts y from the top, Input from the bottom.
    const Vec2 at(close.x + close.w * 0.5f, screen.y - (close.y + close.h * 0.5f));
    Release();
    Input::PointerDown(0, at);
    finger_ = at;
    tapping_ = true;
    lastTap_ = now;
    return true;
}

void AutoPlayer::ReportRun() {
    ++runs_;
    float coins = 0.f;
    if (auto rm = ResourceSystem::ResourceManager::instance; rm != nullptr && rm->coin) coins = rm->coin->GetResource();
    std::printf("run %d: %s, earned %s, coins %s, level %d, upgrades bought %d\n", runs_, lost_ ? "lost to a snowman" : "finished",
                MoneyText(earned_).c_str(), FloatToText(coins).c_str(), LevelsSO::Asset().CurrentLevelCount() + 1, upgradesBought_);
    std::fflush(stdout);
}

void AutoPlayer::Step() {
    if (tapping_) {  // the second half of a tap
        Input::PointerUp(0, finger_);
        tapping_ = false;
        return;
    }
    if (CloseAd()) return;  // nothing under a full-screen ad takes a tap
    GameController* gc = FindObjectOfType<GameController>();
    if (!gc) {
        Release();
        return;
    }
    if (gc->InstanceId() != controllerId_) {
        // A fresh gameplay scene: the previous run, if it reached its end, is over.
        if (controllerId_ != 0 && reachedEnd_) ReportRun();
        controllerId_ = gc->InstanceId();
        lastFlow_ = -1;
        reachedEnd_ = false;
    }
    if (gc->flowIndex != lastFlow_) {
        lastFlow_ = gc->flowIndex;
        stateSince_ = Time::unscaledTimeAsDouble();
        if (std::getenv("PILEUP_AUTOPLAY_DEBUG"))
            std::printf("autoplay: state %d at %.2f s\n", gc->flowIndex, Time::unscaledTimeAsDouble());
        if (gc->flowIndex == run_state::kFinish || gc->flowIndex == run_state::kLose) {
            reachedEnd_ = true;
            lost_ = gc->flowIndex == run_state::kLose;
            earned_ = lost_ ? 0 : DamageCalculator::GetTotalEarnedMoney();
        }
    }
    if (std::getenv("PILEUP_AUTOPLAY_DEBUG") && gc->flowIndex == run_state::kEarnFeedback && Time::frameCount() % 30 == 0)
        if (GameObject* cam = GameObject::FindWithTag("MainCamera")) {
            Vec3 p = cam->transform().position(), e = cam->transform().eulerAngles();
            std::printf("cam %.1f %.1f %.1f  euler %.1f %.1f %.1f\n", p.x, p.y, p.z, e.x, e.y, e.z);
        }
    const Vec2 screen = Input::screenSize();
    const double now = Time::unscaledTimeAsDouble();
    const double inState = now - stateSince_;
    const bool tapReady = now - lastTap_ > kTapGap;
    switch (gc->flowIndex) {
        case run_state::kStart:  // spend coins first, then put a finger down
            if (inState < 1.0) break;
            if (tapReady && BuyUpgrade()) break;
            if (tapReady) Hold(Vec2(screen.x * 0.5f, screen.y * 0.55f));  // the stick covers the screen; keep clear of the cards
            break;
        case run_state::kCar: {  // hold and weave
            float sway = std::sin(static_cast<float>(now) * 1.1f) * screen.x * 0.2f;
            Hold(Vec2(screen.x * 0.5f + sway, screen.y * 0.55f));
            break;
        }
        case run_state::kExplode:  // press the explode button after a short look
            Release();
            if (inState > 1.2 && tapReady) {
                auto& h = gc->explodeStateNeeds.carExplosionUIHandler;
                if (h && h->buttonObject) Tap(h->buttonObject->GetComponent<Button>());
            }
            break;
        case run_state::kFinish:
        case run_state::kLose:
            Release();
            if (tapReady && inState > 1.0) TapPanelButton();
            break;
        default: Release(); break;
    }
}

}  // namespace pileup
