/*
 * Picks a gameplay scene and loads it behind a loading screen, and sets the frame rate and time
 * scale. The surviving instance loads the stored scene from Awake; a new world or the end panels'
 * reload goes through LoadSceneByIndex, which starts SceneLoad. That routine waits in turn for the
 * intro animation, the load and the exit animation.
 */
#include "flow/GameSceneManager.h"

#include "platform/core/Application.h"
#include "platform/core/Log.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Time.h"
#include "platform/prefs/PlayerPrefs.h"
#include "ui/FinalUIController.h"

namespace pileup {

namespace {
// Also the lowest accepted index: a stored 0 or 1 is replaced by 2.
constexpr int kDefaultGameplayScene = 2;
}

void GameSceneManager::Awake() {
    PersistentSingleton::Awake();
    if (instance.get() != this) {
        // A copy in a loader scene entered again: the survivor brings the gameplay scene back.
        if (instance != nullptr) instance->LoadGameplayScene();
        // A duplicate must not subscribe below, or one reload event would start two loads.
        return;
    }
    reload_ = Subscription(FinalUIController::OnGameplaySceneReload, [this] { LoadSceneByIndex(GetCurrentSceneIndex()); });
    if (placeHolder) placeHolder->SetActive(true);
    LoadGameplayScene();
}

void GameSceneManager::LoadGameplayScene() {
    int index = PlayerPrefs::GetInt(pp_currnetGameplayScene, kDefaultGameplayScene);
    if (!SceneManager::IsRegistered(index) || index < kDefaultGameplayScene) {
        // A stored index that names no gameplay scene would strand the player in the loader.
        Log::Error("Stored gameplay scene " + std::to_string(index) + " does not exist; loading " +
                   std::to_string(kDefaultGameplayScene));
        index = kDefaultGameplayScene;
    }
    LoadSceneByIndex(index);
}

void GameSceneManager::LoadAnotherWorld(int index) {
    // Stored under the key LoadGameplayScene reads, so a later start returns to this world.
    PlayerPrefs::SetInt(pp_currnetGameplayScene, index);
    LoadSceneByIndex(index);
}

void GameSceneManager::LoadSceneByIndex(int index) {
    // While the object is inactive the request is dropped, not queued.
    if (!gameObject()->activeInHierarchy()) return;
    StartCoroutine(SceneLoad(index));
}

int GameSceneManager::GetCurrentSceneIndex() const { return SceneManager::GetActiveScene().buildIndex; }

Routine GameSceneManager::SceneLoad(int index) {
    // The waits read frame locals by reference: they live as long as the routine does.
    loading_ = true;
    if (canvas) canvas->SetActive(true);
    Ref<Animator> anim = loadingScreenAnimator;
    // A time above 1 means the animation has played through once. The null test ends the wait if
    // the animator is destroyed meanwhile.
    if (anim) co_await WaitUntil([&anim] { return !anim || anim->GetCurrentAnimatorStateInfo(0).normalizedTime > 1.f; });
    std::shared_ptr<AsyncOperation> op = SceneManager::LoadSceneAsync(index);
    if (op) co_await WaitUntil([&op] { return op->isDone(); });
    if (placeHolder) placeHolder->SetActive(false);
    if (anim) {
        anim->SetTrigger("OnExit");
        co_await WaitUntil([&anim] {
            if (!anim) return true;
            auto info = anim->GetCurrentAnimatorStateInfo(0);
            // The name is tested too, because just after the trigger the animator may still report
            // the intro state, whose time is already above 1.
            return info.IsName("Exit") && info.normalizedTime > 1.f;
        });
    }
    if (canvas) canvas->SetActive(false);
    loading_ = false;
}

void GameManager::Awake() {
    PersistentSingleton::Awake();
    Application::vSyncCount = 0;
    Application::targetFrameRate = 60;
}

void GameManager::StartGame() { Time::SetTimeScale(1.f); }
void GameManager::StopGame() { Time::SetTimeScale(0.f); }

}  // namespace pileup
