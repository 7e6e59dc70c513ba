#include "scenes/CarTemplates.h"

#include <cmath>
#include <memory>
#include <vector>

#include "car/CarAudioController.h"
#include "car/CarWheelController.h"
#include "car/CustomStick.h"
#include "car/PhysicsLayers.h"
#include "car/PlayerCarController.h"
#include "damage/CarExplosionController.h"
#include "damage/DamageCalculator.h"
#include "damage/MeshDeformer.h"
#include "damage/MeshDeformerController.h"
#include "damage/PartialBodyPartSplitController.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/SoundBank.h"
#include "platform/core/TemplateRegistry.h"
#include "platform/gfx/MeshFilter.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/gfx/ParticleSystem.h"
#include "platform/gfx/Primitives.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "scenes/RoadFollower.h"
#include "scenes/TemplateMeshes.h"
#include "traffic/CivilianCarController.h"
#include "traffic/Collectables.h"
#include "traffic/CustomizeCivilian.h"
#include "traffic/TrafficManager.h"

namespace pileup {

using template_meshes::SharedMesh;

namespace {

GameObject* Child(const std::string& name, GameObject* parent, int layer) {
    GameObject* go = GameObject::Create(name, parent ? &parent->transform() : nullptr);
    go->SetLayer(layer);
    return go;
}

MeshFilter* Show(GameObject* go, std::shared_ptr<Mesh> mesh) {
    auto* filter = go->AddComponent<MeshFilter>();
    filter->SetSharedMesh(std::move(mesh));
    go->AddComponent<MeshRenderer>();
    return filter;
}

ParticleSystem* BlastEffect(GameObject* go) {
    auto* fx = go->AddComponent<ParticleSystem>();
    ParticleSettings& s = fx->settings;
    s.duration = 0.2f;
    s.burstCount = 90;
    s.lifetimeMin = 0.6f, s.lifetimeMax = 1.5f;
    s.speedMin = 4.f, s.speedMax = 13.f;
    s.sizeMin = 0.6f, s.sizeMax = 1.8f;
    s.endSize = 2.2f;
    s.startColor = Vec4(1.f, 0.75f, 0.2f, 1.f);
    s.endColor = Vec4(0.2f, 0.18f, 0.16f, 0.f);
    s.gravity = Vec3(0.f, -3.f, 0.f);
    s.drag = 1.5f;
    s.shapeRadius = 0.8f;
    s.maxParticles = 160;
    return fx;
}

AudioSource* OneShotSource(GameObject* go, const char* clip) {
    auto* a = go->AddComponent<AudioSource>();
    a->playOnAwake = false;
    if (clip) a->SetClip(SoundBank::Get(clip));
    return a;
}

// The blast's effect and sound, on the car root's last child.
void AddBlastChild(GameObject* root, int layer) {
    GameObject* blast = Child("Blast", root, layer);
    blast->transform().SetLocalPosition(Vec3(0.f, 0.8f, 0.f));
    BlastEffect(blast);
    OneShotSource(blast, "blast");
}

}  // namespace

GameObject* BuildCarModel(const CarModelStyle& style, bool forPlayer) {
    const int layer = forPlayer ? layers::kPlayerCar : layers::kCivilian;
    World::Get().BeginBatch();
    GameObject* model = Child(style.name, nullptr, layer);
    const float wheelY = style.wheelRadius;
    const float bodyY = wheelY + style.bodySize.y * 0.5f;

    GameObject* parts = Child("BodyParts", model, layer);
    GameObject* chassis = Child("Chassis", parts, layer);
    chassis->transform().SetLocalPosition(Vec3(0.f, bodyY, 0.f));
    MeshFilter* chassisMesh = Show(
        chassis, SharedMesh(style.name + "/body", [&] { return template_meshes::GridBox(style.bodySize, style.bodyColor, 6); }));
    GameObject* cabin = Child("Cabin", parts, layer);
    cabin->transform().SetLocalPosition(Vec3(0.f, bodyY + (style.bodySize.y + style.cabinSize.y) * 0.5f, style.cabinOffsetZ));
    MeshFilter* cabinMesh = Show(
        cabin, SharedMesh(style.name + "/cabin", [&] { return template_meshes::GridBox(style.cabinSize, style.cabinColor, 5); }));

    // Wheels spin about their own x, so their objects stay unrotated.
    std::vector<GameObject*> wheels;
    auto* wheelController = model->AddComponent<CarWheelController>();
    const float wx = style.bodySize.x * 0.5f - 0.1f;
    const float wz = style.bodySize.z * 0.5f - style.wheelRadius - 0.25f;
    for (int i = 0; i < 4; ++i) {
        GameObject* w = Child(i < 2 ? "FrontWheel" : "RearWheel", parts, layer);
        w->transform().SetLocalPosition(Vec3((i % 2 == 0) ? wx : -wx, wheelY, i < 2 ? wz : -wz));
        Show(w, SharedMesh("wheel" + std::to_string(style.wheelRadius), [&] { return template_meshes::Wheel(style.wheelRadius); }));
        (i < 2 ? wheelController->_frontWheelTransforms : wheelController->_rearWheelTransforms).push_back(&w->transform());
        wheels.push_back(w);
    }

    // One box round the whole car until the blast breaks it into parts.
    GameObject* colliders = Child("Colliders", model, layer);
    const float top = bodyY + style.bodySize.y * 0.5f + style.cabinSize.y;
    auto* box = colliders->AddComponent<BoxCollider>();
    box->SetSize(Vec3(style.bodySize.x, top - 0.05f, style.bodySize.z));
    box->SetCenter(Vec3(0.f, (top + 0.05f) * 0.5f, 0.f));

    auto* deformer = model->AddComponent<MeshDeformer>();
    deformer->bodyPartParent = &parts->transform();
    deformer->isPlayerCar = forPlayer;
    deformer->meshFilters = {chassisMesh, cabinMesh};
    deformer->colliderParent = colliders;
    deformer->audioSource = OneShotSource(model, nullptr);
    deformer->impactClips = SoundBank::Impacts();

    auto* explosion = model->AddComponent<CarExplosionController>();
    explosion->isPlayer = forPlayer;
    explosion->collidersToDisable = {box};
    explosion->mainChasis = chassis;
    explosion->addColliderObjects = {cabin};
    explosion->addBodyObjects = {cabin};
    for (GameObject* w : wheels) {
        explosion->addColliderObjects.emplace_back(w);
        explosion->addBodyObjects.emplace_back(w);
    }
    World::Get().EndBatch();
    return model;
}

GameObject* BuildPlayerCar(Transform* follower) {
    World::Get().BeginBatch();
    GameObject* root = Child("PlayerCar", nullptr, layers::kPlayerCar);
    auto* body = root->AddComponent<Rigidbody>();
    body->SetAngularDrag(2.f);

    GameObject* mount = Child("CarVisualParent", root, layers::kPlayerCar);
    mount->tag = tags::kCarVisualParent;
    GameObject* speedUp = Child("SpeedUpParticle", root, layers::kPlayerCar);
    speedUp->transform().SetLocalPosition(Vec3(0.f, 0.6f, -2.4f));
    auto* trail = speedUp->AddComponent<ParticleSystem>();
    trail->settings.looping = true;
    trail->settings.rate = 45.f;
    trail->settings.lifetimeMin = 0.3f, trail->settings.lifetimeMax = 0.6f;
    trail->settings.speedMin = 3.f, trail->settings.speedMax = 6.f;
    trail->settings.sizeMin = 0.2f, trail->settings.sizeMax = 0.4f;
    trail->settings.direction = Vec3(0.f, 0.2f, -1.f);
    trail->settings.spreadAngle = 20.f;
    trail->settings.startColor = Vec4(0.4f, 0.8f, 1.f, 1.f);
    trail->settings.endColor = Vec4(0.4f, 0.6f, 1.f, 0.f);
    trail->settings.blend = ParticleBlend::Additive;
    AddBlastChild(root, layers::kPlayerCar);

    auto* deformation = root->AddComponent<MeshDeformerController>();
    deformation->deformLayers =
        LayerBit(layers::kDefault) | LayerBit(layers::kCivilian) | LayerBit(layers::kCrashed) | LayerBit(layers::kScenery);
    root->AddComponent<DamageCalculator>();

    auto* engine = root->AddComponent<AudioSource>();
    engine->SetClip(SoundBank::Get("engine"));
    engine->SetLoop(true);
    engine->SetVolume(0.5f);
    auto* coast = root->AddComponent<AudioSource>();
    coast->SetClip(SoundBank::Get("engine-coast"));
    coast->SetLoop(true);
    coast->SetVolume(0.5f);
    auto* audio = root->AddComponent<CarAudioController>();
    audio->carAudio = engine;
    audio->coastAudio = coast;
    audio->minPitch = 0.8f;

    auto* car = root->AddComponent<PlayerCarController>();
    car->joystick.AddBinding(CustomStick::kDefaultControlPath);  // the on-screen stick's control
    car->myBody = body;
    car->minSpeed = 0.f;
    car->maxSpeed = 30.f;
    car->acceleration = 12.f;
    car->deceleration = 8.f;
    car->groundLayers = LayerBit(layers::kGround);
    car->checkerRadius = 0.6f;
    car->checkerPosition = Vec3(0.f, 0.2f, 0.f);
    car->playerFollower = follower;
    car->limit = 2.f;
    car->carLimit = 3.f;
    car->followerSpeed = 100.f;  // e^(-2) of the gap closes per step
    car->speedUpParticle = trail;
    car->carAudioController = audio;
    car->deformerController = deformation;
    World::Get().EndBatch();
    return root;
}

GameObject* BuildCivilianCar() {
    World::Get().BeginBatch();
    GameObject* root = Child("CivilianCar", nullptr, layers::kCivilian);
    auto* body = root->AddComponent<Rigidbody>();
    body->SetAngularDrag(1.f);
    GameObject* mount = Child("CarVisualParent", root, layers::kCivilian);
    AddBlastChild(root, layers::kCivilian);

    auto* car = root->AddComponent<CivilianCarController>();
    car->myBody = body;
    car->maxSpeed = 12.f;
    auto* deformation = root->AddComponent<CivilianMeshDeformerController>();
    deformation->deformLayers =
        LayerBit(layers::kDefault) | LayerBit(layers::kPlayerCar) | LayerBit(layers::kCivilian) | LayerBit(layers::kCrashed);
    deformation->leftLimit = -(road::kHalfWidth + 30.f);
    deformation->rightLimit = road::kHalfWidth + 30.f;
    deformation->downLimit = -20.f;
    deformation->upLimit = 80.f;
    root->AddComponent<DamageCalculator>();
    root->AddComponent<PartialBodyPartSplitController>();
    auto* customize = root->AddComponent<CustomizeCivilian>();
    customize->carVisualParent = &mount->transform();
    World::Get().EndBatch();
    return root;
}

GameObject* BuildWorld(const WorldStyle& style) {
    World::Get().BeginBatch();
    GameObject* world = Child(style.name, nullptr, layers::kGround);
    const float z0 = -100.f, length = road::kLength, tile = 50.f, width = 2.f * road::kHalfWidth + 120.f;

    // Tiled ground: exact ray casts and ground checks.
    GameObject* ground = Child("Ground", world, layers::kGround);
    for (float z = z0; z < z0 + length - 1e-3f; z += tile) {
        GameObject* t = Child("Tile", ground, layers::kGround);
        t->transform().SetPosition(Vec3(0.f, -0.5f, z + tile * 0.5f));
        auto* box = t->AddComponent<BoxCollider>();
        box->SetSize(Vec3(width, 1.f, tile));
    }
    const float zc = z0 + length * 0.5f;
    GameObject* roadObj = Child("Road", world, layers::kGround);
    roadObj->transform().SetPosition(Vec3(0.f, 0.f, zc));
    // The ground's meshes never dent: built once per look and kept across reloads.
    Show(roadObj, SharedMesh(style.name + "/road",
                             [&] { return primitives::Plane(Vec2(2.f * road::kHalfWidth, length), style.roadColor); }));
    // The verges reach past where the fog hides everything from any camera over the road or
    // the wrecks beside it, so no view (a landscape window, the high sweep) looks past them.
    for (float side : {-1.f, 1.f}) {
        GameObject* verge = Child("Verge", world, layers::kGround);
        verge->transform().SetPosition(Vec3(side * (road::kHalfWidth + road::kVergeWidth * 0.5f), -0.01f, zc));
        Show(verge, SharedMesh(style.name + "/verge",
                               [&] { return primitives::Plane(Vec2(road::kVergeWidth, length), style.groundColor); }));
    }
    // Dashed lane lines and solid edges, one mesh.
    auto lines = SharedMesh("lane_lines", [&] { return template_meshes::LaneLines(z0, length, zc); });
    GameObject* marks = Child("LaneLines", world, layers::kGround);
    marks->transform().SetPosition(Vec3(0.f, 0.f, zc));
    Show(marks, lines);

    // Scenery beside the road; buildings and trees may block the camera.
    GameObject* scenery = Child("Scenery", world, layers::kScenery);
    for (float z = z0; z < z0 + length; z += 30.f) {
        for (float side : {-1.f, 1.f}) {
            const float x = side * (road::kHalfWidth + 8.f + std::fmod(std::abs(z) * 0.37f, 10.f));
            GameObject* s = Child(style.buildings ? "Building" : "Tree", scenery, layers::kScenery);
            if (style.buildings) {
                const float h = 8.f + std::fmod(std::abs(z) * 0.53f, 14.f);
                s->transform().SetPosition(Vec3(x, h * 0.5f, z));
                Show(s, SharedMesh(style.name + "/building" + std::to_string(static_cast<int>(h)),
                                   [&] { return primitives::Box(Vec3(8.f, h, 10.f), style.sceneryColor); }));
                auto* box = s->AddComponent<BoxCollider>();
                box->SetSize(Vec3(8.f, h, 10.f));
            } else {
                s->transform().SetPosition(Vec3(x, 0.f, z));
                Show(s, SharedMesh(style.name + "/tree", [&] { return template_meshes::Tree(style.sceneryColor); }));
                auto* trunk = s->AddComponent<BoxCollider>();
                trunk->SetSize(Vec3(0.6f, 4.f, 0.6f));
                trunk->SetCenter(Vec3(0.f, 2.f, 0.f));
            }
        }
    }

    // Snowmen on the road: crashing into one first loses the run.
    for (int i = 0; i < style.snowmen; ++i) {
        GameObject* s = Child("Snowman", world, layers::kDefault);
        s->tag = tags::kFail;
        s->transform().SetPosition(Vec3(road::kLanes[(i * 3 + 1) % 4], 0.f, 220.f + 260.f * static_cast<float>(i)));
        Show(s, SharedMesh("snowman", [] { return template_meshes::Snowman(); }));
        auto* c = s->AddComponent<SphereCollider>();
        c->SetRadius(0.9f);
        c->SetCenter(Vec3(0.f, 1.f, 0.f));
    }

    // Pick-ups along the lanes.
    for (const PickUpPlacement& p : WorldPickUps()) {
        GameObject* pick = BuildPickUp(p.kind);
        pick->transform().SetParent(&world->transform());
        pick->transform().SetPosition(Vec3(road::kLanes[p.lane], 0.f, p.z));
    }
    World::Get().EndBatch();
    return world;
}

GameObject* BuildPickUp(PickUpKind kind) {
    World::Get().BeginBatch();
    static const char* names[] = {"SpeedBoost", "MoneyBoost", "ExplodeBoost"};
    GameObject* root = Child(names[static_cast<int>(kind)], nullptr, layers::kDefault);
    auto* trigger = root->AddComponent<BoxCollider>();
    trigger->SetSize(Vec3(2.5f, 2.5f, 2.5f));
    trigger->SetCenter(Vec3(0.f, 1.25f, 0.f));
    trigger->SetIsTrigger(true);

    GameObject* visual = Child("Visual", root, layers::kDefault);
    visual->transform().SetLocalPosition(Vec3(0.f, 1.2f, 0.f));
    static const char* meshKeys[] = {"pickup/speed", "pickup/money", "pickup/explode"};
    static const Vec4 colors[] = {Vec4(0.2f, 0.7f, 1.f, 1.f), Vec4(1.f, 0.82f, 0.15f, 1.f), Vec4(1.f, 0.3f, 0.15f, 1.f)};
    const Vec4 color = colors[static_cast<int>(kind)];
    Show(visual, SharedMesh(meshKeys[static_cast<int>(kind)], [&] { return template_meshes::PickUp(kind, color); }));
    auto* pop = Child("Pop", root, layers::kDefault)->AddComponent<ParticleSystem>();
    pop->transform().SetLocalPosition(Vec3(0.f, 1.2f, 0.f));
    pop->settings.duration = 0.1f;
    pop->settings.burstCount = 30;
    pop->settings.lifetimeMin = 0.3f, pop->settings.lifetimeMax = 0.7f;
    pop->settings.startColor = color;
    pop->settings.endColor = Vec4(color.r, color.g, color.b, 0.f);
    pop->settings.blend = ParticleBlend::Additive;

    Collectables* c = nullptr;
    switch (kind) {
        case PickUpKind::Speed: c = root->AddComponent<SpeedBoost>(); break;
        case PickUpKind::Money: c = root->AddComponent<MoneyBoost>(); break;
        case PickUpKind::Explode: c = root->AddComponent<ExplodeBoost>(); break;
    }
    if (auto* money = dynamic_cast<MoneyBoost*>(c)) money->moneyMultiplier = 1.5f;
    c->visual = visual;
    c->particle = pop;
    c->audioSource = OneShotSource(root, "pickup");
    World::Get().EndBatch();
    return root;
}

GameObject* BuildTrafficManager() {
    World::Get().BeginBatch();
    GameObject* go = Child("TrafficManager", nullptr, layers::kDefault);
    go->AddComponent<RoadFollower>();
    // Two spawners, each over two lanes, ahead of the manager and facing along the road.
    for (int s = 0; s < 2; ++s) {
        GameObject* spawner = Child("Spawner" + std::to_string(s), go, layers::kDefault);
        GameObject* points = Child("SpawnPoints", spawner, layers::kDefault);
        for (int lane = 0; lane < 2; ++lane) {
            GameObject* p = Child("SpawnPoint", points, layers::kDefault);
            p->transform().SetLocalPosition(Vec3(road::kLanes[s * 2 + lane], 0.05f, road::kSpawnAhead));
        }
    }
    auto* tm = go->AddComponent<TrafficManager>();
    if (const Template* t = TemplateRegistry::Find("civilian_car")) tm->civilianTemplate = *t;
    tm->mask = LayerBit(layers::kPlayerCar) | LayerBit(layers::kCivilian) | LayerBit(layers::kCrashed);
    World::Get().EndBatch();
    return go;
}

GameObject* BuildTrafficDespawner() {
    World::Get().BeginBatch();
    GameObject* go = Child("TrafficDespawner", nullptr, layers::kDefault);
    go->AddComponent<RoadFollower>()->offset = Vec3(0.f, 0.f, road::kDespawnBehind);
    auto* box = go->AddComponent<BoxCollider>();
    box->SetSize(Vec3(2.f * road::kHalfWidth + 40.f, 12.f, 4.f));
    box->SetCenter(Vec3(0.f, 4.f, 0.f));
    box->SetIsTrigger(true);
    go->AddComponent<TrafficDespawner>();
    World::Get().EndBatch();
    return go;
}

void RegisterCarTemplates() {
    for (const CarModelStyle& s : PlayerCarModels())
        TemplateRegistry::Register(Template{s.name, [s] { return BuildCarModel(s, true); }});
    for (const CarModelStyle& s : CivilianBodies())
        TemplateRegistry::Register(Template{s.name, [s] { return BuildCarModel(s, false); }});
    for (const WorldStyle& w : WorldStyles()) TemplateRegistry::Register(Template{w.name, [w] { return BuildWorld(w); }});
    TemplateRegistry::Register(Template{"player_car", [] { return BuildPlayerCar(); }});
    TemplateRegistry::Register(Template{"civilian_car", [] { return BuildCivilianCar(); }});
    TemplateRegistry::Register(Template{"traffic_manager", [] { return BuildTrafficManager(); }});
    TemplateRegistry::Register(Template{"traffic_despawner", [] { return BuildTrafficDespawner(); }});
    TemplateRegistry::Register(Template{"pickup_speed", [] { return BuildPickUp(PickUpKind::Speed); }});
    TemplateRegistry::Register(Template{"pickup_money", [] { return BuildPickUp(PickUpKind::Money); }});
    TemplateRegistry::Register(Template{"pickup_explode", [] { return BuildPickUp(PickUpKind::Explode); }});
}

}  // namespace pileup
