#pragma once
// Small scenes built in code for the car and traffic tests: a ground, a player car, civilians and a
// traffic manager with its spawners.
#include <string>
#include <vector>

#include "TestSupport.h"
#include "car/CarActions.h"
#include "car/PhysicsLayers.h"
#include "car/PlayerCarController.h"
#include "damage/MeshDeformerController.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "progression/Levels.h"
#include "progression/PlayerStats.h"
#include "services/ABTestManager.h"
#include "traffic/CivilianCarController.h"
#include "traffic/TrafficManager.h"

namespace pileup::cartraffic {

constexpr int kGroundLayer = layers::kGround;
constexpr int kPlayerLayer = layers::kPlayerCar;
constexpr int kCivilianLayer = layers::kCivilian;
constexpr int kWreckedLayer = layers::kCrashed;

inline BoxCollider* AddBox(GameObject* go, Vec3 size, Vec3 center = Vec3(0.f), bool trigger = false) {
    auto* box = go->AddComponent<BoxCollider>();
    box->SetSize(size);
    box->SetCenter(center);
    if (trigger) box->SetIsTrigger(true);
    return box;
}

// Static ground tiles on the ground layer, top face at y = 0, along z from `zStart` to `zEnd`.
inline GameObject* MakeGround(float zStart = -100.f, float zEnd = 500.f, float tile = 50.f) {
    GameObject* ground = GameObject::Create("Ground");
    ground->SetLayer(kGroundLayer);
    for (float z = zStart; z < zEnd - 1e-3f; z += tile) {
        GameObject* t = GameObject::Create("Tile", &ground->transform());
        t->SetLayer(kGroundLayer);
        t->transform().SetPosition(Vec3(0.f, -0.5f, z + tile * 0.5f));
        AddBox(t, Vec3(40.f, 1.f, tile));
    }
    return ground;
}

struct PlayerCar {
    GameObject* root = nullptr;
    PlayerCarController* car = nullptr;
    Rigidbody* body = nullptr;
    Transform* carBody = nullptr;
    Transform* follower = nullptr;
    MeshDeformerController* deformer = nullptr;
    // The stick's virtual control, as the on-screen stick feeds it.
    void Steer(float x) const { InputSystem::Get().SetControlValue(kStick, Vec2(x, 0.f)); }
    static constexpr const char* kStick = "<Gamepad>/leftStick";
};

// A player car resting on the ground at `position` (its origin at the bottom of its box).
inline void MakePlayerCar(PlayerCar& p, Vec3 position = Vec3(0.f)) {
    World::Get().BeginBatch();
    p.root = GameObject::Create("PlayerCar");
    p.root->SetLayer(kPlayerLayer);
    p.root->transform().SetPosition(position);
    p.body = p.root->AddComponent<Rigidbody>();
    GameObject* visual = GameObject::Create("Body", &p.root->transform());
    visual->SetLayer(kPlayerLayer);
    AddBox(visual, Vec3(2.f, 1.f, 4.f), Vec3(0.f, 0.5f, 0.f));
    p.carBody = &visual->transform();
    p.follower = &GameObject::Create("Follower")->transform();
    p.deformer = p.root->AddComponent<MeshDeformerController>();
    p.deformer->deformLayers = LayerBit(kCivilianLayer);
    p.car = p.root->AddComponent<PlayerCarController>();
    p.car->myBody = p.body;
    p.car->minSpeed = 0.f;
    p.car->maxSpeed = 20.f;
    p.car->acceleration = 20.f;
    p.car->deceleration = 10.f;
    p.car->groundLayers = LayerBit(kGroundLayer);
    p.car->joystick.AddBinding(PlayerCar::kStick);
    p.car->carBody = p.carBody;
    p.car->playerFollower = p.follower;
    p.car->limit = 4.f;
    p.car->carLimit = 2.f;
    p.car->followerSpeed = 0.f;
    p.car->deformerController = p.deformer;
    World::Get().EndBatch();
}

// Runs frames until `pred` holds or `maxFrames` pass; true when it held.
template <class F>
bool FramesUntil(F pred, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (pred()) return true;
        Engine::Get().Frame();
    }
    return pred();
}

inline void RunGameSeconds(double seconds) {
    double end = Time::timeAsDouble() + seconds;
    while (Time::timeAsDouble() < end) Engine::Get().Frame();
}

// A civilian car as the traffic pool builds it: a driving component and a deformation controller
// on a body with one box, all on layer 9.
inline GameObject* BuildTestCivilian(float maxSpeed = 10.f, bool gravity = true) {
    World::Get().BeginBatch();
    GameObject* root = GameObject::Create("Civilian");
    root->SetLayer(kCivilianLayer);
    auto* body = root->AddComponent<Rigidbody>();
    body->SetUseGravity(gravity);
    GameObject* colliders = GameObject::Create("Colliders", &root->transform());
    colliders->SetLayer(kCivilianLayer);
    AddBox(colliders, Vec3(2.f, 1.f, 4.f), Vec3(0.f, 0.5f, 0.f));
    auto* car = root->AddComponent<CivilianCarController>();
    car->myBody = body;
    car->maxSpeed = maxSpeed;
    root->AddComponent<CivilianMeshDeformerController>();
    World::Get().EndBatch();
    return root;
}

// Stat and level assets with a Traffic stat of 1 (and 5 one level up) and a level ratio of 1.
struct TrafficAssets {
    PlayerStatsDatabase stats;
    LevelsSO levels;
    TrafficAssets() {
        const char* headers[] = {"MONEY", "EXPLOSION", "TRAFFIC"};
        for (int i = 0; i < 3; ++i) {
            stats.playerStats[static_cast<size_t>(i)].header = headers[i];
            stats.playerStats[static_cast<size_t>(i)].statValues = {1.f, 5.f};
        }
        Level l;
        l.trafficRatio = 1.f;
        l.isTrafficExist = true;
        levels.levels.push_back(l);
    }
};

// A traffic manager with one spawner per entry of `spawners`, each with spawn points at the given
// positions facing +z (or rotated by `yaw`).
struct TrafficSetup {
    std::vector<std::vector<Vec3>> spawners{{Vec3(0.f, 0.f, 0.f)}};
    float yaw = 0.f;
    Template civilian{"test_civilian", [] { return BuildTestCivilian(); }};
    bool trafficExists = true;
};

inline TrafficManager* MakeTrafficManager(TrafficAssets& assets, const TrafficSetup& setup) {
    assets.levels.levels[0].isTrafficExist = setup.trafficExists;
    World::Get().BeginBatch();
    GameObject* go = GameObject::Create("TrafficManager");
    for (size_t s = 0; s < setup.spawners.size(); ++s) {
        GameObject* spawner = GameObject::Create("Spawner" + std::to_string(s), &go->transform());
        GameObject* points = GameObject::Create("Points", &spawner->transform());
        for (const Vec3& p : setup.spawners[s]) {
            GameObject* point = GameObject::Create("Point", &points->transform());
            point->transform().SetPositionAndRotation(p, math::Euler(0.f, setup.yaw, 0.f));
        }
    }
    auto* tm = go->AddComponent<TrafficManager>();
    tm->levelsSO = &assets.levels;
    tm->playerStatsDatabase = &assets.stats;
    tm->civilianTemplate = setup.civilian;
    tm->mask = LayerBit(kCivilianLayer) | LayerBit(kWreckedLayer) | LayerBit(kPlayerLayer);
    World::Get().EndBatch();
    return tm;
}

class CarTrafficTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        InputSystem::Get().Reset();
        Random::InitState(7);
    }
    void TearDown() override {
        EngineTest::TearDown();
        InputSystem::Get().Reset();
    }
};

}  // namespace pileup::cartraffic
