#include "TestSupport.h"
#include "flow/GameSceneManager.h"
#include "platform/core/Application.h"
#include "platform/core/SceneManager.h"
#include "platform/prefs/PlayerPrefs.h"
#include "ui/FinalUIController.h"

namespace pileup {
namespace {

class SceneLoadingTest : public testing::EngineTest {
protected:
    GameSceneManager* gsm = nullptr;
    Animator* anim = nullptr;
    GameObject* canvas = nullptr;
    int gameplayLoads = 0;
    void SetUp() override {
        EngineTest::SetUp();
        PlayerPrefs::UseInMemory();
        gameplayLoads = 0;
        for (int i = 2; i <= 3; ++i)
            SceneManager::Register(i, "Gameplay" + std::to_string(i), [this, i] {
                ++gameplayLoads;
                GameObject::Create("level" + std::to_string(i));
            });
        SceneManager::Register(1, "Loader", [this] { BuildLoader(); });
    }
    void BuildLoader() {
        auto* go = GameObject::Create("GameSceneManager");
        canvas = GameObject::Create("LoadingCanvas", &go->transform());
        canvas->SetActive(false);
        anim = canvas->AddComponent<Animator>();
        // The enter clip holds its last pose until the exit trigger.
        anim->AddState("Enter", 0.5f).AddState("Exit", 0.5f);
        anim->SetEntryState("Enter");
        anim->AddAnyStateTransition("Exit", "OnExit");
        auto* placeHolder = GameObject::Create("PlaceHolder", &go->transform());
        placeHolder->SetActive(false);
        gsm = go->AddComponent<GameSceneManager>();
        gsm->canvas = canvas;
        gsm->placeHolder = placeHolder;
        gsm->loadingScreenAnimator = anim;
    }
};

TEST_F(SceneLoadingTest, LoadsTheStoredSceneBehindTheLoadingScreen) {
    SceneManager::LoadScene(1);
    EXPECT_TRUE(canvas->activeSelf());
    EXPECT_TRUE(gsm->placeHolder->activeSelf());
    // The load waits for the enter animation to play through once.
    RealSeconds(0.45);
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex, 1);
    RealSeconds(0.3);
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex, 2);  // no stored index: scene 2
    EXPECT_FALSE(gsm->placeHolder->activeSelf());
    EXPECT_TRUE(canvas->activeSelf());  // the exit animation still plays
    RealSeconds(0.6);
    EXPECT_FALSE(canvas->activeSelf());
    EXPECT_FALSE(gsm->IsLoading());
}

TEST_F(SceneLoadingTest, AnotherWorldIsStoredForTheNextLaunchAndReentryHandsOver) {
    SceneManager::LoadScene(1);
    RealSeconds(2.0);
    gsm->LoadAnotherWorld(3);
    RealSeconds(2.0);
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex, 3);
    EXPECT_EQ(PlayerPrefs::GetInt("Current Gameplay Scene Index"), 3);
    // The back key loads the loader again: the survivor reloads the stored gameplay scene.
    auto* survivor = gsm;
    SceneManager::LoadScene(1);
    RealSeconds(3.0);
    EXPECT_EQ(GameSceneManager::instance.get(), survivor);
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex, 3);
    EXPECT_EQ(FindObjectsOfType<GameSceneManager>().size(), 1u);
}

// Closing the last end-of-run panel reloads the gameplay scene once, behind the loading screen of
// the live loader (not the copy that re-entering the loader made); with no loader, directly.
TEST_F(SceneLoadingTest, TheLastPanelReloadsThroughTheLiveLoaderOrDirectly) {
    SceneManager::LoadScene(1);
    RealSeconds(2.0);
    GameSceneManager* survivor = gsm;
    GameObject* survivorCanvas = canvas;
    SceneManager::LoadScene(1);  // the back key: a second copy of the loader comes and goes
    RealSeconds(3.0);
    ASSERT_EQ(FindObjectsOfType<GameSceneManager>().size(), 1u);
    ASSERT_EQ(SceneManager::GetActiveScene().buildIndex, 2);
    const int loads = gameplayLoads;
    GameObject::Create("FinalUI")->AddComponent<FinalUIController>()->HandleFinish();
    EXPECT_TRUE(survivor->IsLoading());
    EXPECT_TRUE(survivorCanvas->activeSelf());
    RealSeconds(3.0);
    EXPECT_EQ(gameplayLoads, loads + 1);
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex, 2);
    EXPECT_FALSE(survivor->IsLoading());

    SetUp();  // a gameplay scene started on its own
    SceneManager::LoadScene(3);
    GameObject::Create("FinalUI")->AddComponent<FinalUIController>()->HandleFinish();
    Frames(2);
    EXPECT_EQ(GameSceneManager::instance.get(), nullptr);
    EXPECT_EQ(gameplayLoads, 2);
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex, 3);
}

TEST_F(SceneLoadingTest, GameManagerClockSwitches) {
    auto* gm = GameObject::Create("gm")->AddComponent<GameManager>();
    EXPECT_EQ(Application::targetFrameRate, 60);
    EXPECT_EQ(Application::vSyncCount, 0);
    gm->StopGame();
    float t = Time::time();
    Frames(10);
    EXPECT_EQ(Time::time(), t);
    gm->StartGame();
    Frames(10);
    EXPECT_GT(Time::time(), t);
}

}  // namespace
}  // namespace pileup
