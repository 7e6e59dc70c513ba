#pragma once
// The end-of-run panels: earnings, then the new car and map of a passed level or the next level
// still to reach; the lose panel after a lost run. Closing the last panel reloads the scene.
#include <functional>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/core/Event.h"
#include "platform/core/Singleton.h"
#include "platform/core/StaticReset.h"
#include "platform/tween/Ease.h"
#include "platform/tween/Tween.h"

namespace pileup {

class AudioSource;
class Button;
class CoinFlyController;
class RectTransform;
class LevelsSO;
class Text;
class Transform;
class UIImage;

// Pops a panel's elements in one after another, and out again in reverse.
class UIEnableAnimation : public Component {
public:
    std::vector<Transform*> objects;  // the panel's own elements, in pop-in order
    Ref<Button> proceedButton;

    Button* ProceedButton() const { return proceedButton.get(); }

    Sequence OpenAnimation(float duration, float delayBetweenObjects, Ease openEase);
    Sequence CloseAnimation(float duration, float delayBetweenObjects, Ease closeEase);

    void Awake() override;
};

class FinalUIController : public Utility::Singleton<FinalUIController> {
public:
    // Closing the last panel asks for the gameplay scene again. The scene loader listens while it
    // is the loader; with no listener the panels reload the scene themselves.
    static inline Event<> OnGameplaySceneReload;
    static inline const StaticReset onGameplaySceneReloadReset{OnGameplaySceneReload};

    Ref<UIEnableAnimation> earnedMoneyUI;
    Ref<UIEnableAnimation> newCarUI;
    Ref<UIEnableAnimation> newMapUI;
    Ref<UIEnableAnimation> nextLevelFeedbackUI;
    Ref<UIEnableAnimation> loseUI;
    Ref<Text> earnedMoneyText;
    Ref<UIImage> newCarImage;
    Ref<UIImage> newMapImage;
    Ref<UIImage> nextCarImage;
    Ref<UIImage> nextMapImage;
    // Parts of the earnings panel shown only for a reached target (the cheer, the coin burst) or
    // only for a missed one, so the panel never celebrates a miss.
    std::vector<Ref<GameObject>> passedOnly;
    std::vector<Ref<GameObject>> missedOnly;
    // Optional: the coin display the payout's coins fly to from `payoutFrom`; it shows when the
    // earnings panel opens.
    Ref<CoinFlyController> coinFly;
    Ref<RectTransform> payoutFrom;
    LevelsSO* levelsSO = nullptr;  // the shared asset when left empty
    float duration = 0.2f;
    float delayBetweenObjects = 0.2f;
    float closeSpeedUpMultiplier = 1.5f;
    Ease openEase = Ease::OutBack;
    Ease closeEase = Ease::InBack;
    AudioClipPtr popUpAudio;
    Ref<AudioSource> audioSource;
    int earnedMoney = 0;
    int testEarnedMoney = 0;

    void OpenEarnedMoneyUI(int earnedMoney);
    void OpenLoseUI();
    void OpenNewCarUI();
    void OpenNewMapUI();
    void OpenNextLevelFeedbackPanel();
    void OpenPanel(UIEnableAnimation* panel, std::function<void()> closeCallback);
    void HandleFinish();
    void CollectMoney();
    void TestFinishUI();

    void Awake() override;

private:
    LevelsSO& Levels() const;
};

}  // namespace pileup
