// The gameplay scene as the scene builders wire it, tried the way a player meets it: steering,
// the player's label, settings at launch, a finger held across a scene load, the start screen's
// layering, the blast circle, the road's end, cooling once the wreckage settles, the camera's
// view through the city, and panels that tell the outcome as it is.
#include <algorithm>

#include <cmath>
#include <glm/geometric.hpp>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "camera/CameraFollow.h"
#include "car/CarActions.h"
#include "car/PhysicsLayers.h"
#include "car/PlayerCarController.h"
#include "damage/CarExplosionUIHandler.h"
#include "damage/DamageCalculator.h"
#include "damage/MeshDeformerController.h"
#include "flow/GameController.h"
#include "flow/RunStateIndex.h"
#include "flow/RunStates.h"
#include "platform/audio/AudioListener.h"
#include "platform/core/Input.h"
#include "platform/core/SceneManager.h"
#include "platform/gfx/Camera.h"
#include "platform/gfx/Light.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/UI.h"
#include "progression/Levels.h"
#include "scenes/GameScenes.h"
#include "scenes/TemplateTuning.h"
#include "services/ABTestManager.h"
#include "settings/HapticManager.h"
#include "traffic/CivilianCarController.h"
#include "traffic/Collectables.h"
#include "traffic/TrafficManager.h"
#include "ui/CoinFly.h"
#include "ui/FinalUIController.h"
#include "ui/PlayerStatCardController.h"
#include "ui/TargetMoneyCounter.h"

namespace pileup {
namespace {

constexpr Vec2 kScreen{540.f, 960.f};

class PlayWiringTest : public testing::EngineTest {
protected:
    GameController* gc = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        PlayerPrefs::UseInMemory();
        Input::SetScreenSize(kScreen);
        InstallUI();
        RegisterAllScenes({});
    }
    void TearDown() override {
        CarActions::isTouchingScreen = false;
        TrafficManager::civilianList.clear();
        AudioListener::SetVolume(1.f);
        EngineTest::TearDown();
    }
    void LoadDrive() {
        SceneManager::LoadScene(SceneManager::IndexOf("drive-test"));
        Frames(30);
        gc = FindObjectOfType<GameController>();
        ASSERT_NE(gc, nullptr);
        ASSERT_EQ(gc->flowIndex, run_state::kStart);
    }
    PlayerCarController* Player() const { return gc->startStateNeeds.carController.get(); }
    static Vec2 Finger() { return Vec2(kScreen.x * 0.5f, kScreen.y * 0.55f); }
    // Drives straight on from the first touch until the first crash.
    void DriveToCrash() {
        Input::PointerDown(0, Finger());
        for (int i = 0; i < 60 * 60 && gc->flowIndex < run_state::kFirstCrash; ++i) Frames(1);
        Input::PointerUp(0, Finger());
        ASSERT_GE(gc->flowIndex, run_state::kFirstCrash) << "no crash within a minute of driving";
    }
    void RunUntilFlow(int flow, double maxSeconds) {
        const double end = Time::unscaledTimeAsDouble() + maxSeconds;
        while (gc->flowIndex < flow && Time::unscaledTimeAsDouble() < end) Frames(1);
    }
};

// A full drag to one side moves the car one lane (4 units) in about half a second.
TEST_F(PlayWiringTest, AFullDragChangesOneLaneInAboutHalfASecond) {
    LoadDrive();
    for (float side : {1.f, -1.f}) {
        SCOPED_TRACE(side);
        Input::PointerDown(0, Finger());
        Frames(20);  // rolling, straight
        ASSERT_EQ(gc->flowIndex, run_state::kCar);
        const float x0 = Player()->transform().position().x;
        Input::PointerMove(0, Finger() + Vec2(side * 200.f, 0.f));  // well past the stick's range
        RealSeconds(0.5);
        const float moved = (Player()->transform().position().x - x0) * side;
        EXPECT_GT(moved, 3.2f);
        EXPECT_LT(moved, 5.f);
        Input::PointerUp(0, Finger());
        Frames(30);
        if (gc->flowIndex != run_state::kCar) break;  // a crash ends the try; one side was measured
    }
}

// The player's car has no damage calculator, and its money label reads "You".
TEST_F(PlayWiringTest, ThePlayersCarEarnsNothingAndIsLabelledYou) {
    LoadDrive();
    GameObject* car = Player()->gameObject();
    EXPECT_EQ(car->GetComponentInChildren<DamageCalculator>(), nullptr);
    auto* label = car->GetComponent<EarnedMoneyLabelController>();
    ASSERT_NE(label, nullptr);
    EarnFeedbackState::OnShowEarnedMoneyLabel.Raise();
    ASSERT_TRUE(label->earnedMoneyText);
    EXPECT_EQ(label->earnedMoneyText->text, "You");
    EXPECT_TRUE(label->earnedMoneyCanvas->enabled());
}

// The stored switches are applied when the game starts, in the loader and in the drive scene.
TEST_F(PlayWiringTest, StoredSettingsAreAppliedAtLaunch) {
    for (const char* scene : {"Loader", "drive-test"}) {
        SCOPED_TRACE(scene);
        Engine::Get().ResetForTests();
        PlayerPrefs::UseInMemory();
        InstallUI();
        RegisterAllScenes({});
        AudioListener::SetVolume(1.f);
        PlayerPrefs::SetInt("SoundSettings", 1);
        PlayerPrefs::SetInt("AmbianceMusicSettings", 1);
        PlayerPrefs::SetInt("VibrationSettings", 1);
        SceneManager::LoadScene(SceneManager::IndexOf(scene));
        Frames(2);
        EXPECT_FLOAT_EQ(AudioListener::volume(), 0.f);
        ASSERT_TRUE(HapticManager::instance);
        EXPECT_FALSE(HapticManager::instance->isVibrationOn);
    }
}

// Back (a scene load) with the finger still down: the new scene waits for a new touch.
TEST_F(PlayWiringTest, AFingerHeldAcrossASceneLoadDoesNotStartTheNextRun) {
    LoadDrive();
    Input::PointerDown(0, Finger());
    Frames(10);
    ASSERT_EQ(gc->flowIndex, run_state::kCar);
    ASSERT_TRUE(CarActions::isTouchingScreen);
    LoadDrive();  // still held
    EXPECT_FALSE(CarActions::isTouchingScreen);
    Frames(60);
    EXPECT_EQ(gc->flowIndex, run_state::kStart);
    EXPECT_TRUE(Player()->isStop);
    Input::PointerUp(0, Finger());
    Frames(10);
    EXPECT_EQ(gc->flowIndex, run_state::kStart);
    Input::PointerDown(0, Finger());  // a real touch starts it
    Frames(5);
    EXPECT_EQ(gc->flowIndex, run_state::kCar);
    Input::PointerUp(0, Finger());
}

// The start screen: the tutorial hint draws under the settings panel, and the upgrade cards
// leave the player's car in sight.
TEST_F(PlayWiringTest, TheStartScreenKeepsTheSettingsOnTopAndTheCarInSight) {
    LoadDrive();
    int tutorial = -1, settings = -1;
    for (Canvas* c : FindObjectsOfType<Canvas>(true)) {
        if (c->gameObject()->name == "TutorialCanvas") tutorial = c->sortingOrder;
        if (c->gameObject()->name == "Settings Canvas") settings = c->sortingOrder;
    }
    ASSERT_GE(tutorial, 0);
    ASSERT_GE(settings, 0);
    EXPECT_LT(tutorial, settings);

    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    std::vector<UIRect> cards;
    for (auto* card : FindObjectsOfType<PlayerStatCardController>())
        cards.push_back(card->GetComponent<RectTransform>()->ScreenRect());
    ASSERT_EQ(cards.size(), 3u);
    // The car's corners (a box round the body) on screen.
    const Vec3 p = Player()->transform().position();
    for (float dx : {-1.f, 1.f})
        for (float dy : {0.f, 1.6f})
            for (float dz : {-2.3f, 2.3f}) {
                const Vec3 s = cam->WorldToScreenPoint(p + Vec3(dx, dy, dz));
                for (const UIRect& r : cards) EXPECT_FALSE(r.Contains(Vec2(s.x, s.y))) << s.x << " " << s.y;
            }
}

// The blast circle lies flat just above the road under the car, also when the wreck tilts.
TEST_F(PlayWiringTest, TheBlastCircleStaysLevelAboveTheRoad) {
    LoadDrive();
    DriveToCrash();
    RunUntilFlow(run_state::kExplode, 5.0);
    ASSERT_EQ(gc->flowIndex, run_state::kExplode);
    GameObject* circle = gc->explodeStateNeeds.carExplosionUIHandler->explosionCircle.get();
    ASSERT_NE(circle, nullptr);
    ASSERT_TRUE(circle->activeInHierarchy());
    Transform& car = Player()->transform();
    for (float roll : {0.f, 35.f, -60.f}) {
        SCOPED_TRACE(roll);
        car.SetEulerAngles(Vec3(0.f, 0.f, roll));
        Frames(1);
        const Vec3 c = circle->transform().position();
        EXPECT_GT(c.y, 0.03f);  // clear of the road's surface at y 0
        EXPECT_LT(c.y, 0.3f);
        EXPECT_NEAR(c.x, car.position().x, 0.5f);
        EXPECT_NEAR(c.z, car.position().z, 0.5f);
        const Vec3 up = circle->transform().rotation() * Vec3(0.f, 1.f, 0.f);
        EXPECT_NEAR(up.y, 1.f, 1e-4f);
    }
}

// Held down on an empty road, the car ends at the barrier, not off the last tile.
TEST_F(PlayWiringTest, TheRoadCannotBeDrivenOffItsEnd) {
    LoadDrive();
    TrafficManager::instance->SetCarSpawner(false);
    Rigidbody* body = Player()->GetComponent<Rigidbody>();
    const float end = -100.f + road::kLength;
    body->transform().SetPosition(Vec3(0.f, 0.f, end - 120.f));
    Physics::SyncTransforms();
    Input::PointerDown(0, Finger());
    float lowest = 0.f, farthest = 0.f;
    for (int i = 0; i < 60 * 20 && gc->flowIndex < run_state::kFirstCrash; ++i) {
        Frames(1);
        lowest = std::min(lowest, Player()->transform().position().y);
        farthest = std::max(farthest, Player()->transform().position().z);
    }
    Input::PointerUp(0, Finger());
    EXPECT_GE(gc->flowIndex, run_state::kFirstCrash);
    EXPECT_GT(lowest, -0.5f);
    EXPECT_LT(farthest, end);
    EXPECT_FALSE(gc->carStateNeeds.playerMeshDeformerController->IsCrashedToSnowman());
}

// After the blast the traffic still driving leaves play, so cooling ends once the wreckage
// is at rest, well before its time limit, and the sweep frames crashed cars only.
TEST_F(PlayWiringTest, CoolingEndsOnceTheWreckageSettles) {
    LoadDrive();
    DriveToCrash();
    RunUntilFlow(run_state::kExplode, 5.0);
    ASSERT_EQ(gc->flowIndex, run_state::kExplode);
    RealSeconds(1.0);
    gc->explodeStateNeeds.carExplosionUIHandler->OnExplodeButtonPress();
    RunUntilFlow(run_state::kCooling, 3.0);
    ASSERT_EQ(gc->flowIndex, run_state::kCooling);
    const double start = Time::timeAsDouble();
    RunUntilFlow(run_state::kEarnFeedback, 20.0);
    ASSERT_EQ(gc->flowIndex, run_state::kEarnFeedback);
    EXPECT_LT(Time::timeAsDouble() - start, 8.0);
    EXPECT_EQ(TrafficManager::civilianList.size(), TrafficManager::instance->crashedCivilians.size());
    for (Transform* t : TrafficManager::civilianList) EXPECT_NE(t->gameObject()->layer(), layers::kCivilian);
}

// Traffic stands in view on the start screen and drives off with the player; every car the
// spawners add later appears where the fog has all but hidden it.
TEST_F(PlayWiringTest, TrafficIsInViewFromTheStartAndArrivesUnderTheFog) {
    LoadDrive();
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    auto onScreen = [&](const Vec3& p) {
        const Vec3 s = cam->WorldToScreenPoint(p);
        return s.z > 0.f && s.x >= 0.f && s.x <= kScreen.x && s.y >= 0.f && s.y <= kScreen.y;
    };
    const float z0 = Player()->transform().position().z;
    std::vector<Transform*> opening;
    for (Transform* t : TrafficManager::civilianList)
        if (t->position().z - z0 < 120.f) opening.push_back(t);
    ASSERT_GE(opening.size(), 6u) << "clusters near the start";
    int seen = 0;
    for (Transform* t : opening) {
        seen += onScreen(t->position());
        auto* c = t->gameObject()->GetComponent<CivilianCarController>();
        EXPECT_FLOAT_EQ(c->currentSpeed, 0.f) << "standing until the first touch";
    }
    EXPECT_GE(seen, 6);
    std::vector<Transform*> known(TrafficManager::civilianList.begin(), TrafficManager::civilianList.end());
    // Fog hides a car by this share of its colour (linear fog).
    auto fogged = [&](const Vec3& p) {
        const float d = glm::distance(cam->transform().position(), p);
        return std::clamp((d - RenderSettings::fogStart) / (RenderSettings::fogEnd - RenderSettings::fogStart), 0.f, 1.f);
    };
    Input::PointerDown(0, Finger());
    int arrivals = 0;
    for (int i = 0; i < 60 * 8 && gc->flowIndex <= run_state::kCar; ++i) {
        Frames(1);
        if (i == 30) {
            for (Transform* t : opening)
                EXPECT_NEAR(t->gameObject()->GetComponent<CivilianCarController>()->currentSpeed,
                            t->gameObject()->GetComponent<CivilianCarController>()->maxSpeed, 1e-3f);
        }
        for (Transform* t : TrafficManager::civilianList) {
            if (std::find(known.begin(), known.end(), t) != known.end()) continue;
            known.push_back(t);
            ++arrivals;
            EXPECT_GT(fogged(t->position()), 0.65f)
                << "a car appeared " << t->position().z - Player()->transform().position().z << " units ahead";
        }
        known.assign(TrafficManager::civilianList.begin(), TrafficManager::civilianList.end());
    }
    Input::PointerUp(0, Finger());
    EXPECT_GT(arrivals, 0);
}

// Driving straight into the first cluster and pressing at once sets off a pile-up: the blast
// and its chain take most of the cluster, not the one car hit.
TEST_F(PlayWiringTest, ACrashIntoAClusterSetsOffAPileUp) {
    LoadDrive();
    DriveToCrash();
    RunUntilFlow(run_state::kExplode, 5.0);
    ASSERT_EQ(gc->flowIndex, run_state::kExplode);
    gc->explodeStateNeeds.carExplosionUIHandler->OnExplodeButtonPress();
    RealSeconds(6.0);
    int blown = 0;
    for (Transform* t : TrafficManager::civilianList)
        if (auto* c = t->gameObject()->GetComponent<CivilianCarController>(); c && c->isExploded) ++blown;
    EXPECT_GE(blown, 6);
}

// Segment from a to b against an axis-aligned box.
bool SegmentHitsBox(Vec3 a, Vec3 b, Vec3 lo, Vec3 hi) {
    float t0 = 0.f, t1 = 1.f;
    for (int i = 0; i < 3; ++i) {
        const float d = b[i] - a[i];
        if (std::abs(d) < 1e-6f) {
            if (a[i] < lo[i] || a[i] > hi[i]) return false;
            continue;
        }
        float u = (lo[i] - a[i]) / d, v = (hi[i] - a[i]) / d;
        if (u > v) std::swap(u, v);
        t0 = std::max(t0, u);
        t1 = std::min(t1, v);
        if (t0 > t1) return false;
    }
    return true;
}

// On the city world a building between the camera and the car it follows is hidden, and shows
// again once the view is clear.
TEST_F(PlayWiringTest, TheCameraHidesTheBuildingThatBlocksItsViewInTheCity) {
    PlayerPrefs::SetInt("CurrentLevel", 3);
    LoadDrive();
    ASSERT_EQ(LevelsSO::Asset().CurrentLevel().levelWorldTemplate.name, "world_city");
    struct Building {
        GameObject* visual;
        Vec3 lo, hi;
    };
    std::vector<Building> buildings;
    for (BoxCollider* box : FindObjectsOfType<BoxCollider>()) {
        GameObject* go = box->gameObject();
        if (go->name != "Building") continue;
        ASSERT_EQ(go->layer(), layers::kScenery);
        ASSERT_GE(go->transform().childCount(), 1);
        const Vec3 c = go->transform().position() + box->center(), h = box->size() * 0.5f;
        buildings.push_back({go->transform().GetChild(0)->gameObject(), c - h, c + h});
    }
    ASSERT_GT(buildings.size(), 10u);
    CameraFollow* follow = CameraFollow::instance.get();
    ASSERT_NE(follow, nullptr);
    Transform* target = follow->CurrentCameraSettings()->Target();
    ASSERT_NE(target, nullptr);
    auto blockedAndShown = [&] {
        int n = 0;
        const Vec3 cam = follow->transform().position(), to = target->position();
        for (const Building& b : buildings)
            if (b.visual->activeSelf() && SegmentHitsBox(cam, to, b.lo, b.hi)) ++n;
        return n;
    };
    auto blocking = [&] {
        int n = 0;
        const Vec3 cam = follow->transform().position(), to = target->position();
        for (const Building& b : buildings) n += SegmentHitsBox(cam, to, b.lo, b.hi);
        return n;
    };
    // Looking at the car from beside the road, through the buildings on one side.
    follow->SetEnabled(false);
    follow->transform().SetPosition(target->position() + Vec3(40.f, 6.f, -10.f));
    Frames(3);
    ASSERT_GT(blocking(), 0);
    EXPECT_EQ(blockedAndShown(), 0);
    // Back above the road: nothing is in the way and everything shows.
    follow->transform().SetPosition(target->position() + Vec3(0.f, 11.f, -12.f));
    Frames(3);
    EXPECT_EQ(blocking(), 0);
    for (const Building& b : buildings) EXPECT_TRUE(b.visual->activeSelf());
}

// The first object of that name at or below `t`.
Transform* FindDeep(Transform& t, const std::string& name) {
    if (t.gameObject()->name == name) return &t;
    for (int i = 0; i < t.childCount(); ++i)
        if (Transform* f = FindDeep(*t.GetChild(i), name)) return f;
    return nullptr;
}

// The earnings panel celebrates a reached target only; a miss leads to a retry, not a new level.
TEST_F(PlayWiringTest, TheEndPanelsTellTheOutcomeAsItIs) {
    struct Case {
        bool reach;
        bool cheer;
        const char* nextTitle;
    };
    for (const Case& c : {Case{false, false, "TRY AGAIN"}, Case{true, true, "NEW CAR!"}}) {
        SCOPED_TRACE(c.reach);
        LoadDrive();
        FinalUIController* f = FinalUIController::instance.get();
        ASSERT_NE(f, nullptr);
        LevelsSO& levels = LevelsSO::Asset();
        const int before = levels.CurrentLevelCount();
        const int target = levels.TargetMoneyToPassLevel();
        f->OpenEarnedMoneyUI(c.reach ? target : target - 1);
        Frames(90);
        EXPECT_EQ(levels.CurrentLevelCount(), before + (c.reach ? 1 : 0));
        Transform& panel = f->earnedMoneyUI->transform();
        ASSERT_NE(FindDeep(panel, "Title"), nullptr);
        ASSERT_NE(FindDeep(panel, "MissedTitle"), nullptr);
        EXPECT_EQ(FindDeep(panel, "Title")->gameObject()->activeSelf(), c.cheer);  // "AWESOME!"
        EXPECT_EQ(FindDeep(panel, "MissedTitle")->gameObject()->activeSelf(), !c.cheer);
        for (const Ref<GameObject>& g : f->passedOnly) EXPECT_EQ(g->activeSelf(), c.cheer) << g->name;
        f->earnedMoneyUI->ProceedButton()->onClick.Raise();
        Frames(90);
        UIEnableAnimation* next = c.reach ? f->newCarUI.get() : f->nextLevelFeedbackUI.get();
        ASSERT_TRUE(next->gameObject()->activeSelf());
        Transform* title = FindDeep(next->transform(), "Title");
        ASSERT_NE(title, nullptr);
        Text* text = title->gameObject()->GetComponentInChildren<Text>();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text, c.nextTitle);
        TrafficManager::civilianList.clear();
    }
}

// Driving through a money pick-up sends coins from the car up into the coin display, which then
// shows the boost; none is left on the screen after.
TEST_F(PlayWiringTest, AMoneyPickUpSendsItsCoinsFromTheCarIntoTheCoinDisplay) {
    LoadDrive();
    auto* fly = FindObjectOfType<CoinFlyController>();
    ASSERT_NE(fly, nullptr);
    MoneyBoost* pick = FindObjectOfType<MoneyBoost>();
    ASSERT_NE(pick, nullptr);
    std::vector<Vec2> landed;
    fly->onCoinLanded.Subscribe([&](Vec2 at) { landed.push_back(at - fly->target->ScreenCenter()); });
    Input::PointerDown(0, Finger());
    Frames(10);
    const Vec3 car = Player()->transform().position();
    pick->transform().SetPosition(Vec3(car.x, 0.f, car.z + 8.f));  // in the car's way
    for (int i = 0; i < 120 && !pick->IsCollected(); ++i) Frames(1);
    ASSERT_TRUE(pick->IsCollected());
    const int flying = fly->CoinsInFlight();
    EXPECT_GT(flying, 0);
    // They start round the car's place on the screen.
    const Vec3 onScreen = Camera::main()->WorldToScreenPoint(Player()->transform().position());
    for (Transform* t : fly->layer->transform().children()) {
        if (t->gameObject()->name != "FlyingCoin") continue;
        const auto* rt = t->gameObject()->GetComponent<RectTransform>();
        EXPECT_LT(glm::length(rt->ScreenCenter() - Vec2(onScreen.x, onScreen.y)), 150.f);
    }
    RealSeconds(1.5);
    Input::PointerUp(0, Finger());
    ASSERT_EQ(landed.size(), static_cast<size_t>(flying));
    for (Vec2 miss : landed) EXPECT_LT(glm::length(miss), 0.5f);
    EXPECT_EQ(fly->CoinsInFlight(), 0);
    EXPECT_EQ(fly->displayText->text, "x1.5");
    int left = 0;
    for (Transform* t : fly->layer->transform().children()) left += t->gameObject()->name == "FlyingCoin";
    EXPECT_EQ(left, 0);
}

// The money labels pop in when they show and shrink away once the earnings panel opens over them:
// the label drawn on the screen, not only its scale.
TEST_F(PlayWiringTest, MoneyLabelsPopInAndMakeWayForTheEarningsPanel) {
    LoadDrive();
    auto* label = Player()->GetComponent<EarnedMoneyLabelController>();
    ASSERT_NE(label, nullptr);
    Canvas* canvas = label->earnedMoneyCanvas.get();
    ASSERT_GT(canvas->transform().childCount(), 0);
    const auto* pill = canvas->transform().GetChild(0)->gameObject()->GetComponent<RectTransform>();
    ASSERT_NE(pill, nullptr);
    const float full = 260.f * canvas->scaleFactor();
    EarnFeedbackState::OnShowEarnedMoneyLabel.Raise();
    Frames(2);
    EXPECT_LT(pill->ScreenRect().width(), full * 0.5f) << "pops in, from small";
    RealSeconds(1.0);
    EXPECT_NEAR(pill->ScreenRect().width(), full, 0.5f);
    FinalUIController::instance->OpenEarnedMoneyUI(0);
    RealSeconds(0.5);
    EXPECT_LT(pill->ScreenRect().width(), 1.f) << "gone from under the panel";
    EXPECT_TRUE(canvas->enabled()) << "still shown, only out of the panel's way";
    TrafficManager::civilianList.clear();
}

}  // namespace
}  // namespace pileup
