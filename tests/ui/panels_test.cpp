// End-of-run panels: the pop-in and pop-out timelines, and the chains of a finished or lost run.
#include <algorithm>
#include <array>

#include "GameUiTest.h"
#include "platform/core/SceneManager.h"
#include "platform/tween/Ease.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"
#include "progression/Levels.h"
#include "traffic/TrafficManager.h"
#include "ui/FinalUIController.h"
#include "ui/GameUI.h"
#include "ui/UISprites.h"

namespace pileup::gameuitest {
namespace {

// Steps the panel animations frame by frame and compares each element's scale with the easing
// curve, then plays whole end-of-run chains on the built layout. The first fixture makes a bare
// panel with a chosen number of elements. The second registers a scene whose build function
// creates the panels and counts loads, so pressing the proceed buttons in turn shows which panel
// follows and when the scene is reloaded. Tests move time on through Frames and Seconds, so each
// press has to be placed where the timeline allows it.
class PanelTest : public GameUiTest {
protected:
    // A panel root with four elements and a proceed button, wired before its hooks run.
    void MakePanel(int elements = 4) {
        // Inside the batch no hook runs yet; without it the panel's hooks could see an empty
        // object list and no proceed button.
        World::Get().BeginBatch();
        GameObject* root = GameObject::Create("Panel");
        anim = root->AddComponent<UIEnableAnimation>();
        for (int i = 0; i < elements; ++i) {
            GameObject* e = GameObject::Create("Element", &root->transform());
            anim->objects.push_back(&e->transform());
        }
        button = GameObject::Create("Proceed", &root->transform())->AddComponent<Button>();
        anim->proceedButton = button;
        World::Get().EndBatch();
    }
    float ScaleOf(int k) const { return anim->objects[static_cast<size_t>(k)]->localScale().x; }

    UIEnableAnimation* anim = nullptr;
    Button* button = nullptr;
};

TEST_F(PanelTest, StartsHiddenWithElementsAtZero) {
    MakePanel();
    EXPECT_FALSE(anim->gameObject()->activeSelf());
    for (int k = 0; k < 4; ++k) EXPECT_EQ(ScaleOf(k), 0.f);
}

TEST_F(PanelTest, OpenPopsElementsInOneAfterAnother) {
    MakePanel();
    // Switched off first so that the check below proves that opening turns it on.
    button->interactable = false;
    anim->OpenAnimation(0.2f, 0.2f, Ease::OutBack);
    EXPECT_TRUE(anim->gameObject()->activeSelf());
    EXPECT_TRUE(button->interactable);
    // Element k (from 1) scales during [0.2k, 0.2k + 0.2]; the first waits a gap as well.
    int frame = 0;
    // Frame counts at 60 a second, before, at and inside the element windows: frame 12 is 0.2 s,
    // where element 1 starts, and at frame 33 (0.55 s) element 2 is at (0.55 - 0.4) / 0.2 = 0.75.
    for (int target : {6, 12, 18, 24, 33, 42, 51, 57, 60, 66}) {
        Frames(target - frame);
        frame = target;
        const float t = static_cast<float>(frame) * kFrame;
        for (int k = 1; k <= 4; ++k) {
            const float u = std::clamp((t - 0.2f * static_cast<float>(k)) / 0.2f, 0.f, 1.f);
            EXPECT_NEAR(ScaleOf(k - 1), EaseEvaluate(Ease::OutBack, u), 2e-3f) << "element " << k << " at " << t << " s";
        }
    }
    for (int k = 0; k < 4; ++k) EXPECT_EQ(ScaleOf(k), 1.f);  // complete after 1.0 s
}

TEST_F(PanelTest, CloseRunsBackwardsFasterAndDeactivatesAtTheEnd) {
    MakePanel();
    anim->OpenAnimation(0.2f, 0.2f, Ease::OutBack);
    Seconds(1.1f);
    // Closing is 1.5 times faster: 0.2 / 1.5 = 0.133 s for each gap and each element.
    const float d = 0.2f / 1.5f;
    bool deactivated = false;
    anim->CloseAnimation(d, d, Ease::InBack).OnComplete([&] { deactivated = !anim->gameObject()->activeSelf(); });
    EXPECT_FALSE(button->interactable);
    int frame = 0;
    // The last element ends at 4 x 0.133 + 0.133 = 0.667 s, frame 40, so stopping at frame 39
    // (0.65 s) keeps every sample before the panel is hidden.
    for (int target : {4, 8, 12, 16, 20, 24, 28, 32, 36, 39}) {
        Frames(target - frame);
        frame = target;
        const float t = static_cast<float>(frame) * kFrame;
        for (int k = 1; k <= 4; ++k) {  // the k-th closed is element 5 - k: the last goes first
            // At frame 20 (0.333 s) element 4 is done, its 1.5 clamped to 1, and element 3 is
            // halfway.
            const float u = std::clamp((t - d * static_cast<float>(k)) / d, 0.f, 1.f);
            EXPECT_NEAR(ScaleOf(4 - k), 1.f - EaseEvaluate(Ease::InBack, u), 2e-3f) << "closing " << k << " at " << t;
        }
        EXPECT_TRUE(anim->gameObject()->activeSelf()) << t;
    }
    Frames(3);  // about 0.667 s in
    EXPECT_FALSE(anim->gameObject()->activeSelf());
    EXPECT_TRUE(deactivated) << "completion comes after the panel is hidden";
    for (int k = 0; k < 4; ++k) EXPECT_EQ(ScaleOf(k), 0.f);
}

// The whole controller on the game's own panel layout.
class FinalUITest : public GameUiTest {
protected:
    void SetUp() override {
        GameUiTest::SetUp();
        levels.levels.resize(3);
        const char* cars[] = {"car_sedan", "car_van", "car_truck"};
        const char* maps[] = {"map_highway", "map_snow", "map_city"};
        for (size_t i = 0; i < 3; ++i) {
            levels.levels[i].levelTargetMoneyToPassLevel = 100;
            levels.levels[i].levelCarImage = cars[i];
            levels.levels[i].levelWorldImage = maps[i];
        }
        levels.levelIncomeIncrement = 0.f;
        levels.loopIncomeIncrement = 0.f;
        // Runs on each load, so fc points at the newest build, and pointers taken from an earlier
        // one must not be used after a reload.
        SceneManager::Register(7, "final-ui-test", [this] {
            ++loads;
            Canvas* c = CreateOverlayCanvas("Final", 10);
            fc = BuildEndOfRunPanels(&c->transform());
            fc->levelsSO = &levels;
        });
        SceneManager::LoadScene(7);
        Frames(1);
    }
    // Presses the open panel's proceed button and lets the close finish.
    void Proceed(const Ref<UIEnableAnimation>& panel) {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(panel);
        ASSERT_TRUE(panel->gameObject()->activeSelf());
        Seconds(1.1f);  // fully open
        panel->ProceedButton()->Press();
        Seconds(0.8f);
    }
    static bool Shown(const Ref<UIEnableAnimation>& p) { return p && p->gameObject()->activeSelf(); }

    LevelsSO levels;
    FinalUIController* fc = nullptr;
    int loads = 0;
};

TEST_F(FinalUITest, ReachedTargetPassesTheLevelAndShowsTheNewCarThenTheNewMap) {
    levels.currentLevel = 0;
    // Read before the call, because passing the level moves currentLevel on and the target would
    // then be the next level's.
    const int target = levels.TargetMoneyToPassLevel();
    fc->OpenEarnedMoneyUI(target);  // exactly the target
    EXPECT_EQ(fc->earnedMoneyText->text, "$" + std::to_string(target));
    EXPECT_EQ(fc->earnedMoney, target);
    EXPECT_EQ(levels.currentLevel, 1);
    EXPECT_EQ(PlayerPrefs::GetInt("CurrentLevel", -1), 1);
    // The pictures of the level just reached.
    EXPECT_EQ(UISprites::NameOf(*fc->newCarImage), "car_van");
    EXPECT_EQ(UISprites::NameOf(*fc->newMapImage), "map_snow");
    EXPECT_TRUE(Shown(fc->earnedMoneyUI));
    Proceed(fc->earnedMoneyUI);
    EXPECT_FALSE(Shown(fc->earnedMoneyUI));
    EXPECT_TRUE(Shown(fc->newCarUI));
    Proceed(fc->newCarUI);
    EXPECT_TRUE(Shown(fc->newMapUI));
    // The one load so far is the one in SetUp.
    EXPECT_EQ(loads, 1);
    Proceed(fc->newMapUI);
    EXPECT_EQ(loads, 2) << "closing the last panel reloads the scene";
    EXPECT_EQ(levels.currentLevel, 1);
}

TEST_F(FinalUITest, MissedTargetKeepsTheLevelAndShowsWhatComesNext) {
    levels.currentLevel = 2;  // the last entry: next is entry 0
    // One short of the target is enough to miss it, so the boundary lies exactly between this test
    // and the passing one above.
    fc->OpenEarnedMoneyUI(levels.TargetMoneyToPassLevel() - 1);
    EXPECT_EQ(levels.currentLevel, 2);
    EXPECT_EQ(UISprites::NameOf(*fc->nextCarImage), "car_sedan");
    EXPECT_EQ(UISprites::NameOf(*fc->nextMapImage), "map_highway");
    Proceed(fc->earnedMoneyUI);
    EXPECT_TRUE(Shown(fc->nextLevelFeedbackUI));
    EXPECT_FALSE(Shown(fc->newCarUI));
    Proceed(fc->nextLevelFeedbackUI);
    EXPECT_EQ(loads, 2);
}

TEST_F(FinalUITest, LosePanelLeadsStraightToTheReload) {
    levels.currentLevel = 1;
    fc->OpenLoseUI();
    EXPECT_TRUE(Shown(fc->loseUI));
    Proceed(fc->loseUI);
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(levels.currentLevel, 1);
}

TEST_F(FinalUITest, SecondPressWhileClosingDoesNothing) {
    fc->OpenLoseUI();
    Seconds(1.1f);
    Button* b = fc->loseUI->ProceedButton();
    int clicks = 0;
    b->onClick.Subscribe([&] { ++clicks; });
    // The first press starts the close, which makes the button not interactable, so the second
    // press never reaches onClick.
    b->Press();
    b->Press();
    EXPECT_EQ(clicks, 1);
    Seconds(0.8f);
    EXPECT_EQ(loads, 2);
    // Two more seconds would reveal a second reload arriving late.
    Frames(120);
    EXPECT_EQ(loads, 2);
}

TEST_F(FinalUITest, CollectPaysTheEarningsOnceThroughTheCollectButton) {
    Wallet(10.f);
    fc->OpenEarnedMoneyUI(40);
    Seconds(1.1f);
    Button* collect = fc->earnedMoneyUI->ProceedButton();
    collect->Press();
    collect->Press();  // closing: no second payment
    // No frame has run since the presses, so the payment is made by the press itself: 10 + 40 =
    // 50.
    EXPECT_FLOAT_EQ(Coins(), 50.f);
}

TEST_F(FinalUITest, CreationEmptiesTheCivilianList) {
    GameObject* car = GameObject::Create("car");
    // The list is static and outlives the scene, so an entry left in it would point into the old
    // one after the load.
    TrafficManager::civilianList.push_back(&car->transform());
    SceneManager::LoadScene(7);
    EXPECT_TRUE(TrafficManager::civilianList.empty());
}

TEST_F(PanelTest, PanelWithoutElementsClosesAtOnce) {
    MakePanel(0);
    Sequence open = anim->OpenAnimation(0.2f, 0.2f, Ease::OutBack);
    EXPECT_TRUE(anim->gameObject()->activeSelf());
    Frames(1);
    anim->CloseAnimation(0.2f, 0.2f, Ease::InBack);
    // With no element to scale, one frame is enough to hide the panel, although the duration
    // passed is 0.2 s.
    Frames(1);
    EXPECT_FALSE(anim->gameObject()->activeSelf());
}

}  // namespace
}  // namespace pileup::gameuitest
