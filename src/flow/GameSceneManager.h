#pragma once
#include <string>

#include "platform/core/Event.h"
#include "platform/core/Singleton.h"
#include "platform/tween/Animator.h"

namespace pileup {

// Loads gameplay scenes behind the animated loading screen; survives every load.
class GameSceneManager : public Utility::PersistentSingleton<GameSceneManager> {
public:
    Ref<GameObject> canvas;
    Ref<GameObject> placeHolder;
    Ref<Animator> loadingScreenAnimator;
    std::string pp_currnetGameplayScene = "Current Gameplay Scene Index";

    void LoadGameplayScene();
    void LoadAnotherWorld(int index);
    void LoadSceneByIndex(int index);
    int GetCurrentSceneIndex() const;

    void Awake() override;

    // True while a load routine runs (the loading screen is up).
    bool IsLoading() const { return loading_; }

private:
    Routine SceneLoad(int index);
    bool loading_ = false;
    Subscription reload_;  // the end-of-run panels' reload, for as long as this is the instance
};

// Frame-rate settings and the game clock switches.
class GameManager : public Utility::PersistentSingleton<GameManager> {
public:
    void Awake() override;
    void StartGame();
    void StopGame();
};

}  // namespace pileup
