/*
 * Runs the chain of panels after a run, each opened through OpenPanel with a callback that names
 * the next step. OpenEarnedMoneyUI compares the money with the target, levels up on a pass and
 * picks which chain follows; each chain ends in HandleFinish, which asks for the scene again. A
 * press on a panel's proceed button plays its closing animation, and the callback waits for that
 * to complete. CollectMoney pays out the amount that OpenEarnedMoneyUI stored, so it relies on
 * that call having come first.
 */
#include "ui/FinalUIController.h"

#include "platform/audio/AudioSource.h"
#include "platform/core/FloatText.h"
#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/core/Log.h"
#include "platform/core/SceneManager.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"
#include "progression/Levels.h"
#include "progression/Resource.h"
#include "services/AdsManager.h"
#include "traffic/TrafficManager.h"
#include "ui/CoinFly.h"
#include "ui/UISprites.h"

namespace pileup {

void UIEnableAnimation::Awake() {
    for (Transform* t : objects)
        if (t) t->SetLocalScale(Vec3(0.f));
    // The panel hides itself after shrinking its elements to zero, so OpenAnimation must activate
    // it again before it scales them up.
    gameObject()->SetActive(false);
}

Sequence UIEnableAnimation::OpenAnimation(float d, float g, Ease e) {
    if (Button* b = proceedButton.get()) b->interactable = true;
    gameObject()->SetActive(true);
    Sequence s = Tweens::NewSequence();
    s.SetLink(this);
    float at = 0.f;
    for (Transform* t : objects) {
        // The delay grows before the null check, so an empty entry leaves a pause instead of
        // shifting the rest. With the controller's defaults, four elements start at 0.2, 0.4, 0.6
        // and 0.8 s, and the last one ends at 1.0 s.
        at += g;
        if (t) s.Insert(at, Tweens::Scale(*t, Vec3(1.f), d).SetEase(e));
    }
    return s;
}

Sequence UIEnableAnimation::CloseAnimation(float d, float g, Ease e) {
    // Disabled before the first element shrinks, so a second press during the animation cannot
    // start another close. OpenAnimation enables it again.
    if (Button* b = proceedButton.get()) b->interactable = false;
    Sequence s = Tweens::NewSequence();
    s.SetLink(this);
    float at = 0.f;
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        at += g;
        if (*it) s.Insert(at, Tweens::Scale(**it, Vec3(0.f), d).SetEase(e));
    }
    GameObject* panel = gameObject();
    // Appended behind the inserted tweens, so the panel is switched off only when the last element
    // has shrunk.
    s.AppendCallback([panel] { panel->SetActive(false); });
    return s;
}

void FinalUIController::Awake() {
    Singleton<FinalUIController>::Awake();
    // A duplicate controller stops here and leaves the shared list, the audio source and the
    // pictures alone.
    if (instance.get() != this) return;
    // The list outlives scenes; drop the entries of the scene just left.
    TrafficManager::civilianList.clear();
    AudioSource* src = GetComponent<AudioSource>();
    if (!src) {
        src = gameObject()->AddComponent<AudioSource>();
        src->playOnAwake = false;
    }
    audioSource = src;
    // The pictures of the next level, painted while the loading screen still shows: a level-up
    // then only uploads them.
    const LevelsSO& levels = Levels();
    if (!levels.levels.empty()) UISprites::Prepare({levels.NextWorldImage(), levels.NextCarImage()});
}

LevelsSO& FinalUIController::Levels() const { return levelsSO ? *levelsSO : LevelsSO::Asset(); }

void FinalUIController::OpenPanel(UIEnableAnimation* panel, std::function<void()> closeCallback) {
    // A missing panel is treated as already closed: its callback runs at once, so the chain still
    // reaches the scene reload.
    if (!panel) {
        Log::Error("FinalUIController: a panel is not set; skipping it");
        if (closeCallback) closeCallback();
        return;
    }
    if (AudioSource* src = audioSource.get(); src && popUpAudio) src->PlayOneShot(popUpAudio);
    panel->OpenAnimation(duration, delayBetweenObjects, openEase);
    Button* proceed = panel->ProceedButton();
    if (!proceed) {
        Log::Error("FinalUIController: panel '" + panel->gameObject()->name + "' has no proceed button");
        return;
    }
    Ref<FinalUIController> self(this);
    Ref<UIEnableAnimation> target(panel);
    // Durations are read at the press, not at opening. With the defaults both become 0.2 / 1.5 =
    // 0.133 s, so four elements close in about 0.67 s where opening took 1.0 s. The controller is
    // checked again on completion, because it may have gone while the animation ran.
    proceed->onClick.Subscribe([self, target, callback = std::move(closeCallback)] {
        FinalUIController* c = self.get();
        UIEnableAnimation* p = target.get();
        if (!c || !p) return;
        const float m = c->closeSpeedUpMultiplier;
        p->CloseAnimation(c->duration / m, c->delayBetweenObjects / m, c->closeEase).OnComplete([self, callback] {
            if (self && callback) callback();
        });
    });
}

void FinalUIController::OpenEarnedMoneyUI(int money) {
    if (Text* t = earnedMoneyText.get()) t->SetText(MoneyText(money));
    earnedMoney = money;
    LevelsSO& levels = Levels();
    std::function<void()> next;
    // Decided before LevelUp moves the level counter, which the target depends on. Earning exactly
    // the target counts as a pass.
    const bool passed = money >= levels.TargetMoneyToPassLevel();
    for (const Ref<GameObject>& g : passedOnly)
        if (g) g->SetActive(passed);
    for (const Ref<GameObject>& g : missedOnly)
        if (g) g->SetActive(!passed);
    if (passed) {
        levels.LevelUp();
        // The counter has moved on: these are the pictures of the level just reached.
        if (UIImage* i = newMapImage.get()) UISprites::Apply(*i, levels.CurrentWorldImage());
        if (UIImage* i = newCarImage.get()) UISprites::Apply(*i, levels.CurrentCarImage());
        next = [this] { OpenNewCarUI(); };
    } else {
        if (UIImage* i = nextMapImage.get()) UISprites::Apply(*i, levels.NextWorldImage());
        if (UIImage* i = nextCarImage.get()) UISprites::Apply(*i, levels.NextCarImage());
        next = [this] { OpenNextLevelFeedbackPanel(); };
    }
    if (CoinFlyController* fly = coinFly.get()) fly->ShowDisplay();
    OpenPanel(earnedMoneyUI.get(), std::move(next));
}

void FinalUIController::OpenLoseUI() {
    OpenPanel(loseUI.get(), [this] { HandleFinish(); });
}
void FinalUIController::OpenNewCarUI() {
    OpenPanel(newCarUI.get(), [this] { OpenNewMapUI(); });
}
void FinalUIController::OpenNewMapUI() {
    OpenPanel(newMapUI.get(), [this] { HandleFinish(); });
}
void FinalUIController::OpenNextLevelFeedbackPanel() {
    OpenPanel(nextLevelFeedbackUI.get(), [this] { HandleFinish(); });
}

void FinalUIController::HandleFinish() {
    // Cleared before either way of reloading, so the old scene's entries are gone when the new one
    // is set up.
    TrafficManager::civilianList.clear();
    if (OnGameplaySceneReload.listenerCount() > 0) {
        OnGameplaySceneReload.Raise();
        return;
    }
    // No loader in this process (a scene started on its own): reload directly.
    SceneManager::LoadScene(SceneManager::GetActiveScene().buildIndex);
}

void FinalUIController::CollectMoney() {
    // The coins fly before the wallet is paid, so the display counts up from the old balance.
    if (CoinFlyController* fly = coinFly.get()) {
        const RectTransform* from = payoutFrom.get();
        // Without a start element the coins leave from the middle of the screen.
        fly->PayOut(from ? from->ScreenCenter() : Input::screenSize() * 0.5f, static_cast<float>(earnedMoney));
    }
    if (auto* rm = ResourceSystem::ResourceManager::instance.get(); rm && rm->coin)
        rm->coin->IncreaseResource(static_cast<float>(earnedMoney));
    if (AdsManager* ads = AdsManager::instance.get()) ads->ShowInterstitial();
}

void FinalUIController::TestFinishUI() { OpenEarnedMoneyUI(testEarnedMoney); }

}  // namespace pileup
