/*
 * Keeps a stream of pooled cars on the road. Awake reads the level and the Traffic stat, gathers
 * spawn points from the child objects and starts one coroutine per spawner; each takes cars from
 * the pool and sets them down where the lane is free. Taking a car enters its transform in the
 * class-level civilian list, and releasing or destroying it takes the entry out. The despawner
 * closes the loop by releasing cars that enter its trigger.
 */
#include "traffic/TrafficManager.h"

#include <algorithm>

#include "car/CarController.h"
#include "car/PhysicsLayers.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "progression/Levels.h"
#include "progression/PlayerStats.h"
#include "traffic/CivilianCarController.h"

namespace pileup {

// The pool's callbacks create, take, release and destroy a car, in that order. Creation yields
// null when the template is unset or lacks the driving component, so the other three check for
// null first.
TrafficManager::TrafficManager()
    : civilianPool(
          [this]() -> CivilianCarController* {
              if (!civilianTemplate) {
                  Log::Error("TrafficManager has no civilian template");
                  return nullptr;
              }
              GameObject* car = Instantiate(civilianTemplate, Vec3(0.f), math::Identity());
              auto* c = car ? car->GetComponent<CivilianCarController>() : nullptr;
              if (!c) Log::Error("The civilian template has no CivilianCarController");
              return c;
          },
          [](CivilianCarController* c) {
              if (!c) return;
              c->gameObject()->SetActive(true);
              civilianList.push_back(&c->transform());
          },
          [](CivilianCarController* c) {
              if (!c) return;
              c->gameObject()->SetActive(false);
              std::erase(civilianList, &c->transform());
          },
          [](CivilianCarController* c) {
              if (!c) return;
              std::erase(civilianList, &c->transform());
              Destroy(c->gameObject());
          },
          true, 150, 400) {}

void TrafficManager::Awake() {
    Utility::Singleton<TrafficManager>::Awake();
    if (instance.get() != this) return;  // a duplicate removes itself
    if (!levelsSO) levelsSO = &LevelsSO::Asset();
    if (!playerStatsDatabase) playerStatsDatabase = &PlayerStatsDatabase::Asset();
    if (!levelsSO->levels.empty()) {
        isTrafficExist = levelsSO->CurrentLevel().IsTrafficExist();
        defaultSpawnRatio = levelsSO->CurrentLevel().TrafficRatio();
    }
    // Needs playerStatsDatabase, so it comes after the fallback to the shared asset.
    SetTrafficRatio();
    for (Transform* spawner : transform().children()) {
        SpawnerAttributes s;
        s.pointsParent = spawner->childCount() > 0 ? spawner->GetChild(0) : nullptr;
        if (s.pointsParent)
            for (Transform* p : s.pointsParent->children()) s.spawnPoints.push_back(p);
        spawners.push_back(std::move(s));
    }
    // Comes last because it starts one routine for each entry already in spawners.
    SetCarSpawner(true);
}

void TrafficManager::OnEnable() {
    // The routines read playerTrafficRatio afresh at each wait, so a changed stat takes effect
    // without restarting them.
    trafficStatSubscription_ = Subscription(PlayerStatsDatabase::OnStatTrafficSet, [this] { SetTrafficRatio(); });
}

void TrafficManager::OnDisable() { trafficStatSubscription_.Reset(); }

void TrafficManager::SetCarSpawner(bool start) {
    if (!isTrafficExist) return;
    if (start) {
        for (int i = 0; i < static_cast<int>(spawners.size()); ++i) carSpawnRoutines.push_back(StartCoroutine(CarSpawnRoutine(i)));
    } else {
        for (size_t i = 0; i < spawners.size() && i < carSpawnRoutines.size(); ++i) StopCoroutine(carSpawnRoutines[i]);
    }
}

void TrafficManager::SetTrafficRatio() {
    if (!playerStatsDatabase) return;
    playerTrafficRatio = (*playerStatsDatabase)[PlayerStatTypes::Traffic].StatValue();
}

bool TrafficManager::IsCrashedCivilian(const CarController* car) const {
    return std::find(crashedCivilians.begin(), crashedCivilians.end(), car) != crashedCivilians.end();
}

void TrafficManager::AddCrashedCivilian(CarController* car) {
    // A repeated call changes neither the crash order nor the car's wreck state.
    if (!car || IsCrashedCivilian(car)) return;
    crashedCivilians.emplace_back(car);
    car->SetWreck(true);
}

void TrafficManager::RemoveCrashedCivilian(const CarController* car) { std::erase(crashedCivilians, car); }

bool TrafficManager::IsLaneOccupied(const Transform& p) const {
    const Vec3 forward = p.forward();
    // The ray starts behind the point: with spawnOffset 5 and distance 12 it covers the lane from
    // 5 units behind the point to 7 ahead.
    return Physics::Raycast(p.position() - forward * spawnOffset, forward, distance, mask);
}

Routine TrafficManager::CarSpawnRoutine(int spawnerIndex) {
    while (true) {
        co_await NextFrame{};
        const auto& points = spawners[static_cast<size_t>(spawnerIndex)].spawnPoints;
        if (points.empty()) {
            // Every spawner needs a point; one without stays idle rather than failing every frame.
            Log::Error("Traffic spawner " + std::to_string(spawnerIndex) + " has no spawn points");
            co_return;
        }
        const int k = Random::Range(0, static_cast<int>(points.size()));
        const float jitter = Random::Range(-naturalSpawnerCoef, naturalSpawnerCoef);
        Transform* point = points[static_cast<size_t>(k)];
        // A blocked lane skips the long wait: the routine yields here and again at the top of the
        // loop, then draws a new point.
        if (IsLaneOccupied(*point)) {
            co_await NextFrame{};
            continue;
        }
        if (CivilianCarController* car = civilianPool.Get())
            car->transform().SetPositionAndRotation(point->position(), point->rotation());
        // With a coefficient of 0.5 and both ratios at 1, the gap lies between 1.5 and 2.5
        // seconds. The jitter is drawn anew on each pass, which keeps spawners from running in
        // step. The wait also applies when the pool gave no car.
        co_await WaitForSeconds(jitter + defaultSpawnRatio + playerTrafficRatio);
        co_await WaitForEndOfFrame{};
    }
}

void TrafficDespawner::OnTriggerEnter(Collider& other) {
    GameObject* go = other.gameObject();
    if (!go || go->layer() != layers::kCivilian) return;
    // The collider may sit on a child object, so the car is looked up through the parents.
    auto* car = go->GetComponentInParent<CivilianCarController>();
    TrafficManager* manager = TrafficManager::instance.get();
    // A car with two colliders enters twice; the second finds it already back in the pool.
    if (!car || !manager || !car->gameObject()->activeInHierarchy()) return;
    manager->civilianPool.Release(car);
}

}  // namespace pileup
