/*
 * Steps a TrafficManager frame by frame and watches the static civilianList to learn when and
 * where cars appear, how spawning stops, and how pooled cars leave and come back. Most tests edit
 * the fixture's assets and setup first and then build the manager from them. SpawnTimes turns
 * growth of the list into timestamps, on which the interval checks rest. Tests that look at single
 * cars stop the spawners first, so that the list changes only through returns and reuse.
 */
#include <algorithm>

#include "CarTrafficFixtures.h"
#include "platform/core/Log.h"

namespace pileup::cartraffic {
namespace {

class TrafficTest : public CarTrafficTest {
protected:
    // Must outlive the manager's use of it: the upgrade test changes a stat here after creation
    // and expects the manager to pick it up.
    TrafficAssets assets;
    TrafficSetup setup;

    // Real times of the spawns of the first `count` cars (civilianList growing).
    std::vector<double> SpawnTimes(int count, int maxFrames = 6000) {
        std::vector<double> times;
        size_t seen = TrafficManager::civilianList.size();
        for (int i = 0; i < maxFrames && static_cast<int>(times.size()) < count; ++i) {
            Frames(1);
            // Only growth beyond the largest size seen counts, so no car may leave the list during
            // the wait. Two cars spawned in one frame give a single time. If maxFrames runs out
            // the result is shorter than count, which is why callers check its size.
            if (TrafficManager::civilianList.size() > seen) {
                // Real time, not game time, so slow motion shows up as longer gaps.
                times.push_back(Time::unscaledTimeAsDouble());
                seen = TrafficManager::civilianList.size();
            }
        }
        return times;
    }
    static GameObject* Blocker(Vec3 at, int layer = kCivilianLayer) {
        GameObject* b = GameObject::Create("Blocker");
        b->SetLayer(layer);
        b->transform().SetPosition(at);
        AddBox(b, Vec3(1.f));
        return b;
    }
};

TEST_F(TrafficTest, CreationReadsTheLevelAndStatAndFindsEverySpawnPoint) {
    setup.spawners = {{Vec3(-2.f, 0.f, 0.f), Vec3(2.f, 0.f, 0.f)}, {Vec3(6.f, 0.f, 0.f)}};
    assets.levels.levels[0].trafficRatio = 0.75f;
    TrafficManager* tm = MakeTrafficManager(assets, setup);
    EXPECT_EQ(TrafficManager::instance.get(), tm);
    EXPECT_FLOAT_EQ(tm->defaultSpawnRatio, 0.75f);
    EXPECT_FLOAT_EQ(tm->playerTrafficRatio, 1.f);
    EXPECT_FLOAT_EQ(tm->TrafficRatio(), 1.75f);
    ASSERT_EQ(tm->spawners.size(), 2u);
    EXPECT_EQ(tm->spawners[0].spawnPoints.size(), 2u);
    EXPECT_EQ(tm->spawners[1].spawnPoints.size(), 1u);
    // One routine per spawner, not per spawn point: three points, two routines.
    EXPECT_EQ(tm->carSpawnRoutines.size(), 2u);
}

TEST_F(TrafficTest, SpawnIntervalsFollowTheRatiosWithJitterAndStretchUnderSlowMotion) {
    MakeGround(-50.f, 2000.f, 100.f);
    TrafficManager* tm = MakeTrafficManager(assets, setup);
    const double frame = 1.0 / 60.0;
    struct Row {
        float timeScale;
        double lo, hi;
    };
    // Level ratio 1 plus stat 1 gives an interval of 2 s, and the jitter moves it by up to 0.5 s
    // either way: 1.5 to 2.5. At half speed the same waits take 3 to 5 real seconds.
    for (Row r : {Row{1.f, 1.5, 2.5}, Row{0.5f, 3.0, 5.0}}) {
        Time::SetTimeScale(r.timeScale);
        std::vector<double> t = SpawnTimes(13);
        ASSERT_EQ(t.size(), 13u);
        double lo = 1e9, hi = 0;
        // Gaps are taken only between spawns of the same row, so the wait that spans the change of
        // time scale is not measured.
        for (size_t i = 1; i < t.size(); ++i) {
            lo = std::min(lo, t[i] - t[i - 1]);
            hi = std::max(hi, t[i] - t[i - 1]);
        }
        EXPECT_GE(lo, r.lo - 1e-6) << r.timeScale;
        // A spawn can only happen on a frame, so a gap may run over its interval but not under it.
        // The two frames allowed are game time: at half speed they come to 4/60 s of real time.
        EXPECT_LE(hi, r.hi + 2 * frame / r.timeScale + 1e-6) << r.timeScale;
        EXPECT_GT(hi - lo, 0.2 / r.timeScale) << "the jitter varies the gaps";
    }
    // The manager is kept for both rows and no car is returned, so 13 + 13 are out.
    EXPECT_EQ(tm->civilianPool.CountActive(), 26);
}

TEST_F(TrafficTest, AnUpgradeWhileWaitingChangesOnlyLaterIntervals) {
    MakeGround(-50.f, 2000.f, 100.f);
    TrafficManager* tm = MakeTrafficManager(assets, setup);
    std::vector<double> t = SpawnTimes(1);
    ASSERT_EQ(t.size(), 1u);
    // Puts the upgrade inside a wait that has already begun.
    Frames(10);
    assets.stats.playerStats[2].level = 1;  // Traffic stat value 5
    PlayerStatsDatabase::OnStatTrafficSet.Raise();
    EXPECT_FLOAT_EQ(tm->playerTrafficRatio, 5.f);
    std::vector<double> next = SpawnTimes(2);
    ASSERT_EQ(next.size(), 2u);
    // The running wait was set at ratio 2 and still ends within 2.5 s. The following one uses 1 +
    // 5 = 6, so with jitter it lasts at least 5.5 s.
    EXPECT_LE(next[0] - t[0], 2.5 + 2.0 / 60.0 + 1e-6);
    EXPECT_GE(next[1] - next[0], 5.5 - 1e-6);
}

TEST_F(TrafficTest, AnOccupiedLaneIsSkippedAndRetriedTwoFramesLater) {
    // Point A at x = 0 is blocked; point B at x = 10 is free. Spawns come only at B, and the
    // first one without waiting out an interval.
    setup.spawners = {{Vec3(0.f, 0.5f, 0.f), Vec3(10.f, 0.5f, 0.f)}};
    struct Row {
        float dz;
        bool blocks;
    };
    // The rows bracket the stretch that must be clear: 6 ahead or 4 behind blocks the lane, 8
    // ahead or 6 behind does not, so it reaches further forward than back.
    for (Row r : {Row{6.f, true}, Row{-4.f, true}, Row{8.f, false}, Row{-6.f, false}}) {
        SCOPED_TRACE(r.dz);
        Engine::Get().ResetForTests();
        // The same seed for each row leaves the blocker's place as the only difference.
        Random::InitState(3);
        MakeGround(-50.f, 2000.f, 100.f);
        GameObject* blocker = Blocker(Vec3(0.f, 0.5f, r.dz));
        MakeTrafficManager(assets, setup);
        std::vector<double> t = SpawnTimes(1);
        ASSERT_EQ(t.size(), 1u);
        // Well under the shortest interval of 1.5 s, so a blocked choice cannot have cost a full
        // wait. The time is absolute, so the check needs the clock to start afresh with each
        // reset.
        EXPECT_LT(t[0], 0.5);
        std::vector<float> xs;
        for (Transform* c : TrafficManager::civilianList) xs.push_back(c->position().x);
        for (int i = 0; i < 5; ++i) {
            SpawnTimes(1);
            // Cars from B leave its lane before the next spawn.
            for (Transform* c : TrafficManager::civilianList) xs.push_back(c->position().x);
        }
        // Cars seen on several passes are in xs more than once, which does not matter when asking
        // if one was near x = 0.
        const bool anyAtA = std::any_of(xs.begin(), xs.end(), [](float x) { return std::abs(x) < 1.f; });
        EXPECT_EQ(anyAtA, !r.blocks);
        Destroy(blocker);
    }
}

TEST_F(TrafficTest, OnlyTheMaskedLayersBlockALane) {
    Blocker(Vec3(0.f, 0.5f, 0.f), 17);
    MakeTrafficManager(assets, setup);
    // Thirty frames are half a second, too short for a full interval, so the car must come at
    // once.
    EXPECT_EQ(SpawnTimes(1, 30).size(), 1u);
}

TEST_F(TrafficTest, StoppingEndsEverySpawnerAndALevelWithoutTrafficNeverStarts) {
    MakeGround(-50.f, 2000.f, 100.f);
    setup.spawners = {{Vec3(-4.f, 0.f, 0.f)}, {Vec3(4.f, 0.f, 0.f)}};
    TrafficManager* tm = MakeTrafficManager(assets, setup);
    ASSERT_EQ(SpawnTimes(4).size(), 4u);
    tm->SetCarSpawner(false);
    const size_t out = TrafficManager::civilianList.size();
    // More than twice the longest interval, so a spawner still running would have added cars.
    RealSeconds(6.0);
    EXPECT_EQ(TrafficManager::civilianList.size(), out);
    // Cars already out keep driving.
    EXPECT_GT(TrafficManager::civilianList[0]->position().z, 50.f);

    Engine::Get().ResetForTests();
    setup.trafficExists = false;
    tm = MakeTrafficManager(assets, setup);
    EXPECT_FALSE(tm->isTrafficExist);
    EXPECT_TRUE(tm->carSpawnRoutines.empty());
    // Stopping must also work when no routine was ever started.
    tm->SetCarSpawner(false);
    RealSeconds(5.0);
    EXPECT_TRUE(TrafficManager::civilianList.empty());
}

TEST_F(TrafficTest, AReturnedCarLeavesTheCivilianListButNotTheCrashedList) {
    MakeGround(-50.f, 2000.f, 100.f);
    TrafficManager* tm = MakeTrafficManager(assets, setup);
    ASSERT_EQ(SpawnTimes(2).size(), 2u);
    // Keeps the list at exactly these two cars, so the indexes below hold.
    tm->SetCarSpawner(false);
    auto* first = TrafficManager::civilianList[0]->gameObject()->GetComponent<CivilianCarController>();
    auto* second = TrafficManager::civilianList[1]->gameObject()->GetComponent<CivilianCarController>();
    auto* car = first->GetComponent<CarController>();
    tm->AddCrashedCivilian(car);
    // Added twice on purpose: the crashed list keeps one entry per car.
    tm->AddCrashedCivilian(car);
    EXPECT_EQ(tm->crashedCivilians.size(), 1u);
    // A wreck's body may sleep soon after it rests; a car still driving sleeps as any body.
    ASSERT_TRUE(car->myBody && second->myBody);
    EXPECT_EQ(car->myBody->sleepDelay(), CarController::kWreckSleepDelay);
    EXPECT_EQ(second->myBody->sleepDelay(), Rigidbody::kDefaultSleepDelay);

    EXPECT_TRUE(tm->civilianPool.Release(first));
    EXPECT_FALSE(first->gameObject()->activeSelf());
    ASSERT_EQ(TrafficManager::civilianList.size(), 1u);
    EXPECT_EQ(TrafficManager::civilianList[0].get(), &second->transform());
    ASSERT_EQ(tm->crashedCivilians.size(), 1u);
    EXPECT_EQ(tm->crashedCivilians[0].get(), car);

    // A second return is refused by the pool's check.
    EXPECT_FALSE(tm->civilianPool.Release(first));
    EXPECT_TRUE(Log::Contains("already been released", LogLevel::Error));

    // Taken again: the same car, active, listed, at full speed.
    first->GetComponent<CivilianCarController>()->currentSpeed = 0.f;
    EXPECT_EQ(tm->civilianPool.Get(), first);
    EXPECT_TRUE(first->gameObject()->activeSelf());
    EXPECT_EQ(car->myBody->sleepDelay(), Rigidbody::kDefaultSleepDelay);
    // Reuse appends the car, so it now stands behind the second one.
    EXPECT_EQ(TrafficManager::civilianList.back().get(), &first->transform());
    EXPECT_FLOAT_EQ(first->GetComponent<CivilianCarController>()->CurrentSpeed(), 10.f);
}

TEST_F(TrafficTest, ADespawnerReturnsOnlyUncrashedCivilians) {
    MakeGround(-50.f, 2000.f, 100.f);
    GameObject* despawner = GameObject::Create("Despawner");
    despawner->transform().SetPosition(Vec3(0.f, 1.f, 30.f));
    AddBox(despawner, Vec3(40.f, 4.f, 2.f), Vec3(0.f), true);
    despawner->AddComponent<TrafficDespawner>();
    TrafficManager* tm = MakeTrafficManager(assets, setup);
    ASSERT_EQ(SpawnTimes(2).size(), 2u);
    tm->SetCarSpawner(false);
    GameObject* a = TrafficManager::civilianList[0]->gameObject();
    GameObject* b = TrafficManager::civilianList[1]->gameObject();
    // b is on the wrecked layer, as a crash leaves it, and still rolls along its lane.
    b->SetLayer(kWreckedLayer);
    // The child has its own layer, so changing the root alone would leave it a civilian.
    b->transform().GetChild(0)->gameObject()->SetLayer(kWreckedLayer);
    tm->AddCrashedCivilian(b->GetComponent<CarController>());
    // Any release error found at the end must then come from this drive.
    Log::Clear();
    ASSERT_TRUE(FramesUntil([&] { return !a->activeSelf(); }, 600));
    EXPECT_EQ(TrafficManager::civilianList.size(), 1u);
    // Past the despawner at z = 30, so b has gone through it and was left active.
    ASSERT_TRUE(FramesUntil([&] { return b->transform().position().z > 40.f; }, 600));
    EXPECT_TRUE(b->activeSelf());
    EXPECT_EQ(tm->civilianPool.CountInactive(), 1);
    EXPECT_FALSE(Log::Contains("already been released", LogLevel::Error));
}

}  // namespace
}  // namespace pileup::cartraffic
