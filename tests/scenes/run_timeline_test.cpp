#include <algorithm>
#include <vector>

#include "TestSupport.h"
#include "car/CarActions.h"
#include "car/PlayerCarController.h"
#include "damage/CarExplosionUIHandler.h"
#include "damage/MeshDeformerController.h"
#include "flow/GameController.h"
#include "flow/RunStateIndex.h"
#include "platform/core/Input.h"
#include "platform/core/SceneManager.h"
#include "platform/gfx/ParticleSystem.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/ui/UI.h"
#include "scenes/GameScenes.h"
#include "services/ABTestManager.h"
#include "traffic/IdleVehicleController.h"
#include "traffic/TrafficManager.h"

namespace pileup {
namespace {

// The run on the real drive scene, timed in real seconds from the first crash C:
// C first crash, C+2 explode, then the cooling state 1 s after a press (or at once on the
// timeout), and spawning stops at C+5 whatever the run is doing.
class RunTimelineTest : public testing::EngineTest {
protected:
    GameController* gc = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        PlayerPrefs::UseInMemory();
        InstallUI();
        RegisterAllScenes({});
        SceneManager::LoadScene(SceneManager::IndexOf("drive-test"));
        Frames(30);
        gc = FindObjectOfType<GameController>();
        ASSERT_NE(gc, nullptr);
        ASSERT_EQ(gc->flowIndex, run_state::kStart);
    }
    // Holds a finger down and drives until the first crash; answers the real time of it.
    double DriveToCrash() {
        Vec2 s = Input::screenSize();
        Input::PointerDown(0, Vec2(s.x * 0.5f, s.y * 0.55f));
        for (int i = 0; i < 60 * 60 && gc->flowIndex < run_state::kFirstCrash; ++i) Frames(1);
        Input::PointerUp(0, Vec2(s.x * 0.5f, s.y * 0.55f));
        EXPECT_EQ(gc->flowIndex, run_state::kFirstCrash) << "no crash within a minute of driving";
        return Time::unscaledTimeAsDouble();
    }
    double RunUntilFlow(int flow, double maxSeconds) {
        double end = Time::unscaledTimeAsDouble() + maxSeconds;
        while (gc->flowIndex < flow && Time::unscaledTimeAsDouble() < end) Frames(1);
        return Time::unscaledTimeAsDouble();
    }
};

TEST_F(RunTimelineTest, APressLateInTheWindowAdvancesOneSecondLater) {
    double c = DriveToCrash();
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.5f);  // slow motion for the crash
    double explode = RunUntilFlow(run_state::kExplode, 5.0);
    EXPECT_NEAR(explode - c, 2.0, 0.05);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);  // restored when the crash state is left
    auto& handler = gc->explodeStateNeeds.carExplosionUIHandler;
    ASSERT_TRUE(handler);
    EXPECT_TRUE(handler->buttonObject->activeSelf());
    RealSeconds(4.5);
    EXPECT_EQ(gc->flowIndex, run_state::kExplode);
    handler->OnExplodeButtonPress();
    EXPECT_TRUE(handler->hasExploded);
    Frames(3);
    // The blast plays on the car (the scene's own additions must not take its place).
    Transform* blast = gc->startStateNeeds.carController->transform().Find("Blast");
    ASSERT_NE(blast, nullptr);
    ASSERT_NE(blast->gameObject()->GetComponent<ParticleSystem>(), nullptr);
    EXPECT_TRUE(blast->gameObject()->GetComponent<ParticleSystem>()->isPlaying());
    double cooling = RunUntilFlow(run_state::kCooling, 3.0);
    EXPECT_NEAR(cooling - (explode + 4.5), 1.0, 0.05);
    // A parked car that never crashes holds cooling to its time limit (the wreckage alone may
    // settle within the second), so only the timeout could move the run on.
    GameObject::Create("Parked")->AddComponent<IdleVehicleController>();
    // The timeout at 5 s finds the car exploded and changes nothing.
    RealSeconds(1.0);
    EXPECT_EQ(gc->flowIndex, run_state::kCooling);
    EXPECT_GE(Time::unscaledTimeAsDouble() - c, 5.0);
    EXPECT_TRUE(TrafficManager::instance->carSpawnRoutines.empty() ||
                std::none_of(TrafficManager::instance->carSpawnRoutines.begin(), TrafficManager::instance->carSpawnRoutines.end(),
                             [](const RoutineHandle& h) { return h.IsRunning(); }));
}

TEST_F(RunTimelineTest, NoPressExplodesOnTheTimeoutAndTheRunEndsInTheFinishState) {
    double c = DriveToCrash();
    double explode = RunUntilFlow(run_state::kExplode, 5.0);
    double cooling = RunUntilFlow(run_state::kCooling, 10.0);
    EXPECT_NEAR(cooling - explode, 5.0, 0.05);  // the car blew up by itself and the run moved on at once
    EXPECT_TRUE(gc->explodeStateNeeds.carExplosionUIHandler->hasExploded);
    // Cooling (at most 15 game seconds), the earn sweep (3 + 5 s), then the panels.
    double finish = RunUntilFlow(run_state::kFinish, 40.0);
    EXPECT_EQ(gc->flowIndex, run_state::kFinish);
    EXPECT_LE(finish - cooling, 15.0 + 8.0 + 1.0);
    EXPECT_GE(finish - c, 2.0 + 5.0 + 8.0);
}

}  // namespace
}  // namespace pileup
