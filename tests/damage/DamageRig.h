/*
 * Assembles whole cars from components and returns plain pointers to the pieces, so a test can
 * drive one component and read the effect on another. CarOptions goes into BuildCar, which wires
 * everything inside one world batch and returns a CarRig. DamageTest wraps that call and fills in
 * its own stat and level assets when the options name none; its civilian wrapper also enters the
 * car in the static traffic list. A returned rig has not had its first frame yet, so a test must
 * advance one before relying on work done there, such as the deformer capturing its meshes.
 */
#pragma once
// Small crash scenes built in code: a ground, cars laid out the way the car templates are
// (root with body, controller and damage; holder/model with deformer, explosion and wheels;
// the root's last child with the blast effect), and the stat and level assets they read.
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "car/CarWheelController.h"
#include "car/PhysicsLayers.h"
#include "car/PlayerCarController.h"
#include "damage/CarExplosionController.h"
#include "damage/CarExplosionUIHandler.h"
#include "damage/DamageCalculator.h"
#include "damage/MeshDeformer.h"
#include "damage/MeshDeformerController.h"
#include "damage/PartialBodyPartSplitController.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/GameObject.h"
#include "platform/core/Mesh.h"
#include "platform/gfx/MeshFilter.h"
#include "platform/gfx/ParticleSystem.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/prefs/PlayerPrefs.h"
#include "progression/Levels.h"
#include "progression/PlayerStats.h"
#include "services/ABTestManager.h"
#include "traffic/CivilianCarController.h"
#include "traffic/TrafficManager.h"

namespace pileup::damagetest {

constexpr int kGround = layers::kGround, kPlayer = layers::kPlayerCar, kCivilian = layers::kCivilian, kWrecked = layers::kCrashed;

// N vertices on a short line along x from `start`, `step` apart (no triangles).
inline std::shared_ptr<Mesh> LineMesh(int n, float step = 0.0001f, Vec3 start = Vec3(0.f)) {
    auto m = std::make_shared<Mesh>();
    std::vector<Vec3> v(static_cast<size_t>(n));
    // With the default step, 2500 vertices span just under 0.25, so a hit at the start reaches
    // them all within a radius of 0.5. A step of 0 stacks every vertex on `start`.
    for (int j = 0; j < n; ++j) v[static_cast<size_t>(j)] = start + Vec3(step * static_cast<float>(j), 0.f, 0.f);
    m->SetVertices(std::move(v));
    return m;
}

// Copying a rig copies pointers only, so both copies name the same car. `body` and `explosion`
// stay null when the options switch them off, and just one of `civilian` and `player` is set.
struct CarRig {
    GameObject* root = nullptr;
    Rigidbody* body = nullptr;
    MeshDeformerController* controller = nullptr;
    DamageCalculator* damage = nullptr;
    PartialBodyPartSplitController* split = nullptr;
    CivilianCarController* civilian = nullptr;
    PlayerCarController* player = nullptr;
    GameObject* holder = nullptr;
    GameObject* model = nullptr;
    MeshDeformer* deformer = nullptr;
    CarExplosionController* explosion = nullptr;
    CarWheelController* wheels = nullptr;
    GameObject* colliders = nullptr;  // the deformer's collider parent
    GameObject* chassis = nullptr;
    // Index 0 is the door at x = 1, index 1 the bumper at z = 2.5, both in the model's space.
    std::vector<GameObject*> parts;  // loose-able body parts, around the car
    // Same order as the deformer's own list, so index i means the same mesh in both; it still
    // reaches a mesh after a test nulls the deformer's entry.
    std::vector<MeshFilter*> meshes;
    GameObject* fx = nullptr;
    ParticleSystem* particles = nullptr;
    AudioSource* sound = nullptr;

    // Null for a player car, whose controller is the plain base type.
    CivilianMeshDeformerController* civilianController() const { return dynamic_cast<CivilianMeshDeformerController*>(controller); }
};

// Null stats or levels are passed on as null by BuildCar; only DamageTest::Car replaces them.
struct CarOptions {
    bool civilian = true;
    bool body = true;       // a rigid body and a box collider on the root
    bool explosion = true;  // the explosion component at its place
    Vec3 position{0.f};
    std::vector<std::shared_ptr<Mesh>> meshes;  // one box when empty
    PlayerStatsDatabase* stats = nullptr;
    LevelsSO* levels = nullptr;
};

// Builds a car as a batch: its created and enable hooks run before this returns; first frames next frame.
inline CarRig BuildCar(const CarOptions& options) {
    CarRig c;
    // The hooks wait for EndBatch, so they find the fields that are assigned only after
    // AddComponent, such as the body and the layer mask.
    World::Get().BeginBatch();
    c.root = GameObject::Create(options.civilian ? "Civilian" : "PlayerCar");
    c.root->SetLayer(options.civilian ? kCivilian : kPlayer);
    c.root->transform().SetPosition(options.position);
    if (options.body) {
        c.body = c.root->AddComponent<Rigidbody>();
        c.body->SetMass(1000.f);
    }
    if (options.civilian) {
        c.civilian = c.root->AddComponent<CivilianCarController>();
        c.civilian->myBody = c.body;
        c.controller = c.root->AddComponent<CivilianMeshDeformerController>();
    } else {
        c.player = c.root->AddComponent<PlayerCarController>();
        c.player->myBody = c.body;
        c.controller = c.root->AddComponent<MeshDeformerController>();
        c.player->deformerController = c.controller;
    }
    // Accepts all four layers, the ground included; a test about filtering overwrites the mask
    // after the build.
    c.controller->deformLayers = LayerBit(kCivilian) | LayerBit(kPlayer) | LayerBit(kWrecked) | LayerBit(kGround);
    c.damage = c.root->AddComponent<DamageCalculator>();
    c.damage->playerStatsDatabase = options.stats;
    c.damage->levelsSO = options.levels;
    c.split = c.root->AddComponent<PartialBodyPartSplitController>();

    c.holder = GameObject::Create("Holder", &c.root->transform());
    c.model = GameObject::Create("Model", &c.holder->transform());
    c.model->SetLayer(c.root->layer());
    c.deformer = c.model->AddComponent<MeshDeformer>();
    // Off for player cars too: a deformer with this flag set ignores every impact, so the car
    // would take neither dents nor damage.
    c.deformer->isPlayerCar = false;
    if (options.explosion) {
        c.explosion = c.model->AddComponent<CarExplosionController>();
        c.explosion->isPlayer = !options.civilian;
        c.explosion->playerStatsDatabase = options.stats;
    }
    c.wheels = c.model->AddComponent<CarWheelController>();
    c.deformer->bodyPartParent = &c.model->transform();

    auto meshes = options.meshes;
    // Eight vertices from x = -0.35 to 0.35 at height 0.5, centred on the car.
    if (meshes.empty()) meshes.push_back(LineMesh(8, 0.1f, Vec3(-0.35f, 0.5f, 0.f)));
    for (size_t i = 0; i < meshes.size(); ++i) {
        auto* go = GameObject::Create("Mesh" + std::to_string(i), &c.model->transform());
        auto* mf = go->AddComponent<MeshFilter>();
        mf->mesh = meshes[i];
        c.meshes.push_back(mf);
        c.deformer->meshFilters.push_back(mf);
    }
    c.chassis = GameObject::Create("Chassis", &c.model->transform());
    for (int k = 0; k < 2; ++k) {
        auto* part = GameObject::Create(k == 0 ? "Door" : "Bumper", &c.model->transform());
        part->transform().SetLocalPosition(k == 0 ? Vec3(1.f, 0.5f, 0.f) : Vec3(0.f, 0.5f, 2.5f));
        c.parts.push_back(part);
    }
    if (c.explosion) {
        c.explosion->mainChasis = c.chassis;
        // Both parts go into the collider list but only the bumper into the body list, so the door
        // is in just one of them.
        for (auto* p : c.parts) c.explosion->addColliderObjects.push_back(p);
        c.explosion->addBodyObjects.push_back(c.parts[1]);
    }

    c.colliders = GameObject::Create("Colliders", &c.root->transform());
    c.colliders->SetLayer(c.root->layer());
    if (options.body) {
        auto* box = c.colliders->AddComponent<BoxCollider>();
        // With the centre below, the box spans x -1 to 1, y 0 to 1 and z -2 to 2 around the car's
        // origin, so a car at height 0 stands exactly on the ground's top face.
        box->SetSize(Vec3(2.f, 1.f, 4.f));
        box->SetCenter(Vec3(0.f, 0.5f, 0.f));
        if (c.explosion) c.explosion->collidersToDisable.push_back(box);
    }
    c.deformer->colliderParent = c.colliders;

    // Has to remain the last child created under the root, since the layout finds its blast effect
    // by that place.
    c.fx = GameObject::Create("Fx", &c.root->transform());
    c.particles = c.fx->AddComponent<ParticleSystem>();
    c.particles->settings.burstCount = 16;
    c.sound = c.fx->AddComponent<AudioSource>();
    c.sound->playOnAwake = false;
    World::Get().EndBatch();
    return c;
}

inline GameObject* BuildGround() {
    auto* g = GameObject::Create("Ground");
    g->SetLayer(kGround);
    // Half the box's height of 1, which puts the top face at y = 0.
    g->transform().SetPosition(Vec3(0.f, -0.5f, 0.f));
    auto* box = g->AddComponent<BoxCollider>();
    box->SetSize(Vec3(400.f, 1.f, 400.f));
    return g;
}

class DamageTest : public testing::EngineTest {
protected:
    // Cars receive pointers to these two members, not copies.
    PlayerStatsDatabase stats;
    LevelsSO levels;

    void SetUp() override {
        EngineTest::SetUp();
        PlayerPrefs::UseInMemory();
        Physics::Init();
        const char* headers[3] = {"MONEY", "EXPLOSION", "TRAFFIC"};
        // The position in the array matters as well as the header: the setters below write to
        // index 0 for money and 1 for explosion.
        for (int i = 0; i < 3; ++i) {
            stats.playerStats[static_cast<size_t>(i)].header = headers[i];
            stats.playerStats[static_cast<size_t>(i)].statValues = {1.f};
        }
        SetExplodeStat(4.f);
        // Guarantees at least one level to read without adding a second to a list that already has
        // one.
        if (levels.levels.empty()) levels.levels.push_back(Level{});
    }
    void SetMoneyStat(float v) { stats.playerStats[0].statValues = {v}; }
    // Replaces the whole value list with a single entry, so the 1 from SetUp becomes 4 rather than
    // being followed by it.
    void SetExplodeStat(float v) { stats.playerStats[1].statValues = {v}; }

    CarRig Car(CarOptions options = {}) {
        // The options are a copy, so filling the gaps leaves the caller's value unchanged.
        if (!options.stats) options.stats = &stats;
        if (!options.levels) options.levels = &levels;
        return BuildCar(options);
    }
    // A civilian in play: listed the way the traffic pool lists the cars it hands out.
    CarRig Civilian(Vec3 position, CarOptions options = {}) {
        // These two override whatever the passed options say.
        options.civilian = true;
        options.position = position;
        CarRig c = Car(options);
        TrafficManager::civilianList.push_back(&c.root->transform());
        return c;
    }
};

}  // namespace pileup::damagetest
