#pragma once
// Pooled civilian traffic: one endless spawn routine per spawner below the manager, the list of
// civilians in play and the list of civilians that have crashed.
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/GameObject.h"
#include "platform/core/ObjectPool.h"
#include "platform/core/Singleton.h"
#include "platform/core/StaticReset.h"

namespace pileup {

class CarController;
class CivilianCarController;
class LevelsSO;
class PlayerStatsDatabase;

// A weak handle to a scene object's transform: null once the object is gone. The civilian list is
// class-level and outlives the scene it points into, so its entries must notice a destroyed car.
class TransformRef {
public:
    TransformRef() = default;
    TransformRef(Transform* t) : object_(t ? t->gameObject() : nullptr) {}
    Transform* get() const {
        GameObject* g = object_.get();
        return g ? &g->transform() : nullptr;
    }
    // Compares as the pointer it stands for.
    operator Transform*() const { return get(); }
    Transform* operator->() const { return get(); }

private:
    Ref<GameObject> object_;
};

struct SpawnerAttributes {
    Transform* pointsParent = nullptr;
    std::vector<Transform*> spawnPoints;
};

class TrafficManager : public Utility::Singleton<TrafficManager> {
public:
    TrafficManager();

    // Civilians out of the pool, in the order taken, and idle vehicles placed in the level.
    static inline std::vector<TransformRef> civilianList;
    static inline const StaticReset staticReset{civilianList};

    // Designer values.
    PlayerStatsDatabase* playerStatsDatabase = nullptr;  // shared data assets; the stock ones when unset
    LevelsSO* levelsSO = nullptr;
    Template civilianTemplate;
    float naturalSpawnerCoef = 0.5f;
    bool isTrafficExist = true;
    int mask = 0;  // layer mask: what blocks a spawn point
    float distance = 12.f;
    float spawnOffset = 5.f;

    // Civilians by their driving component; the deformation controller beside it returns them too.
    ObjectPool<CivilianCarController*> civilianPool;
    std::vector<RoutineHandle> carSpawnRoutines;
    float defaultSpawnRatio = 1.f;
    float playerTrafficRatio = 1.f;
    std::vector<SpawnerAttributes> spawners;
    // Civilians after their first crash, in crash order, each once.
    std::vector<Ref<CarController>> crashedCivilians;

    float TrafficRatio() const { return defaultSpawnRatio + playerTrafficRatio; }

    void SetCarSpawner(bool start);
    void SetTrafficRatio();

    // Helpers over crashedCivilians for the deformation controllers.
    bool IsCrashedCivilian(const CarController* car) const;
    void AddCrashedCivilian(CarController* car);
    void RemoveCrashedCivilian(const CarController* car);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    Routine CarSpawnRoutine(int spawnerIndex);
    // Whether something on `mask` lies along the lane at spawn point p.
    bool IsLaneOccupied(const Transform& p) const;
    Subscription trafficStatSubscription_;
};

// A trigger volume that returns uncrashed civilian cars to the traffic pool.
class TrafficDespawner : public Component {
public:
    void OnTriggerEnter(Collider& other) override;
};

}  // namespace pileup
