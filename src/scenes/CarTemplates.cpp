#include "scenes/CarTemplates.h"

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "car/CarAudioController.h"
#include "car/CarWheelController.h"
#include "car/CustomStick.h"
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
#include "traffic/CivilianCarController.h"
#include "traffic/Collectables.h"
#include "traffic/CustomizeCivilian.h"
#include "traffic/TrafficManager.h"

namespace pileup {

namespace {

constexpr int kDefaultLayer = 0;  // snowmen and other obstacles
constexpr int kGroundLayer = 6;
constexpr int kPlayerLayer = 8;
constexpr int kCivilianLayer = 9;
constexpr int kWreckedLayer = 13;
constexpr int kSceneryLayer = 17;

const CarModelStyle kPlayerModels[] = {
    {"car_sedan", {2.f, 0.8f, 4.2f}, {1.8f, 0.7f, 2.2f}, -0.3f, 0.4f, {0.95f, 0.55f, 0.1f, 1.f}, {0.2f, 0.25f, 0.35f, 1.f}},
    {"car_pickup", {2.1f, 0.9f, 4.8f}, {1.9f, 0.8f, 1.6f}, 0.6f, 0.45f, {0.3f, 0.65f, 0.3f, 1.f}, {0.2f, 0.3f, 0.25f, 1.f}},
    {"car_van", {2.1f, 1.0f, 4.6f}, {2.0f, 1.0f, 3.4f}, -0.4f, 0.42f, {0.55f, 0.35f, 0.8f, 1.f}, {0.35f, 0.25f, 0.5f, 1.f}},
    {"car_sports", {2.f, 0.6f, 4.4f}, {1.6f, 0.5f, 1.8f}, -0.4f, 0.38f, {0.9f, 0.1f, 0.15f, 1.f}, {0.15f, 0.15f, 0.2f, 1.f}},
    {"car_truck", {2.4f, 1.2f, 5.6f}, {2.2f, 1.1f, 1.6f}, 1.6f, 0.55f, {0.15f, 0.3f, 0.7f, 1.f}, {0.8f, 0.8f, 0.85f, 1.f}},
};

const CarModelStyle kCivilianBodies[] = {
    {"civilian_body_sedan",
     {2.f, 0.8f, 4.2f},
     {1.8f, 0.7f, 2.2f},
     -0.3f,
     0.4f,
     {0.85f, 0.85f, 0.88f, 1.f},
     {0.2f, 0.25f, 0.35f, 1.f}},
    {"civilian_body_hatch",
     {1.9f, 0.8f, 3.6f},
     {1.7f, 0.75f, 2.f},
     -0.5f,
     0.38f,
     {0.95f, 0.8f, 0.2f, 1.f},
     {0.2f, 0.22f, 0.3f, 1.f}},
    {"civilian_body_van",
     {2.1f, 1.0f, 4.6f},
     {2.f, 1.0f, 3.4f},
     -0.4f,
     0.42f,
     {0.3f, 0.55f, 0.85f, 1.f},
     {0.25f, 0.35f, 0.5f, 1.f}},
    {"civilian_body_truck",
     {2.4f, 1.1f, 5.4f},
     {2.2f, 1.1f, 1.6f},
     1.5f,
     0.5f,
     {0.6f, 0.2f, 0.2f, 1.f},
     {0.85f, 0.85f, 0.85f, 1.f}},
};

const WorldStyle kWorlds[] = {
    {"world_highway", {0.22f, 0.22f, 0.24f, 1.f}, {0.35f, 0.6f, 0.3f, 1.f}, {0.2f, 0.45f, 0.2f, 1.f}, 0, false},
    {"world_desert", {0.3f, 0.28f, 0.26f, 1.f}, {0.85f, 0.72f, 0.45f, 1.f}, {0.6f, 0.45f, 0.3f, 1.f}, 0, false},
    {"world_snow", {0.3f, 0.32f, 0.36f, 1.f}, {0.92f, 0.94f, 0.97f, 1.f}, {0.25f, 0.4f, 0.35f, 1.f}, 3, false},
    {"world_city", {0.2f, 0.2f, 0.22f, 1.f}, {0.55f, 0.55f, 0.57f, 1.f}, {0.5f, 0.55f, 0.65f, 1.f}, 0, true},
};

// A box whose six faces are grids, so dents have vertices to move.
std::shared_ptr<Mesh> GridBox(Vec3 size, Vec4 color, int cells) {
    auto mesh = std::make_shared<Mesh>();
    const float d2r = math::kDeg2Rad;
    struct Face {
        Vec2 planeSize;
        Vec3 axis;
        float degrees;
        Vec3 offset;
    };
    const Face faces[] = {
        {{size.x, size.z}, {1, 0, 0}, 0.f, {0, size.y * 0.5f, 0}},     // top
        {{size.x, size.z}, {1, 0, 0}, 180.f, {0, -size.y * 0.5f, 0}},  // bottom
        {{size.x, size.y}, {1, 0, 0}, 90.f, {0, 0, size.z * 0.5f}},    // front (+z)
        {{size.x, size.y}, {1, 0, 0}, -90.f, {0, 0, -size.z * 0.5f}},  // back
        {{size.y, size.z}, {0, 0, 1}, -90.f, {size.x * 0.5f, 0, 0}},   // right (+x)
        {{size.y, size.z}, {0, 0, 1}, 90.f, {-size.x * 0.5f, 0, 0}},   // left
    };
    for (const Face& f : faces) {
        auto plane = primitives::Plane(f.planeSize, color, cells);
        Mat4 m = glm::translate(Mat4(1.f), f.offset);
        if (f.degrees != 0.f) m = glm::rotate(m, f.degrees * d2r, f.axis);
        primitives::Append(*mesh, *plane, m);
    }
    mesh->RecalculateBounds();
    return mesh;
}

// A wheel: a cylinder lying along x.
std::shared_ptr<Mesh> WheelMesh(float radius) {
    auto mesh = std::make_shared<Mesh>();
    auto tyre = primitives::Cylinder(radius, 0.3f, Vec4(0.08f, 0.08f, 0.09f, 1.f), 16);
    primitives::Append(*mesh, *tyre, glm::rotate(Mat4(1.f), -90.f * math::kDeg2Rad, Vec3(0, 0, 1)));
    auto hub = primitives::Cylinder(radius * 0.5f, 0.32f, Vec4(0.7f, 0.7f, 0.72f, 1.f), 8);
    primitives::Append(*mesh, *hub, glm::rotate(Mat4(1.f), -90.f * math::kDeg2Rad, Vec3(0, 0, 1)));
    mesh->RecalculateBounds();
    return mesh;
}

// Meshes shared by every object of one look; a dent copies the mesh for its own car first.
std::shared_ptr<Mesh> Cached(const std::string& key, const std::function<std::shared_ptr<Mesh>()>& make) {
    static std::map<std::string, std::shared_ptr<Mesh>> cache;
    auto& slot = cache[key];
    if (!slot) {
        slot = make();
        slot->name = key;
    }
    return slot;
}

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
    const int layer = forPlayer ? kPlayerLayer : kCivilianLayer;
    World::Get().BeginBatch();
    GameObject* model = Child(style.name, nullptr, layer);
    const float wheelY = style.wheelRadius;
    const float bodyY = wheelY + style.bodySize.y * 0.5f;

    GameObject* parts = Child("BodyParts", model, layer);
    GameObject* chassis = Child("Chassis", parts, layer);
    chassis->transform().SetLocalPosition(Vec3(0.f, bodyY, 0.f));
    MeshFilter* chassisMesh =
        Show(chassis, Cached(style.name + "/body", [&] { return GridBox(style.bodySize, style.bodyColor, 6); }));
    GameObject* cabin = Child("Cabin", parts, layer);
    cabin->transform().SetLocalPosition(Vec3(0.f, bodyY + (style.bodySize.y + style.cabinSize.y) * 0.5f, style.cabinOffsetZ));
    MeshFilter* cabinMesh =
        Show(cabin, Cached(style.name + "/cabin", [&] { return GridBox(style.cabinSize, style.cabinColor, 5); }));

    // Wheels spin about their own x, so their objects stay unrotated.
    std::vector<GameObject*> wheels;
    auto* wheelController = model->AddComponent<CarWheelController>();
    const float wx = style.bodySize.x * 0.5f - 0.1f;
    const float wz = style.bodySize.z * 0.5f - style.wheelRadius - 0.25f;
    for (int i = 0; i < 4; ++i) {
        GameObject* w = Child(i < 2 ? "FrontWheel" : "RearWheel", parts, layer);
        w->transform().SetLocalPosition(Vec3((i % 2 == 0) ? wx : -wx, wheelY, i < 2 ? wz : -wz));
        Show(w, Cached("wheel" + std::to_string(style.wheelRadius), [&] { return WheelMesh(style.wheelRadius); }));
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
    GameObject* root = Child("PlayerCar", nullptr, kPlayerLayer);
    auto* body = root->AddComponent<Rigidbody>();
    body->SetAngularDrag(2.f);

    GameObject* mount = Child("CarVisualParent", root, kPlayerLayer);
    mount->tag = "CarVisualParent";
    GameObject* speedUp = Child("SpeedUpParticle", root, kPlayerLayer);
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
    AddBlastChild(root, kPlayerLayer);

    auto* deformation = root->AddComponent<MeshDeformerController>();
    deformation->deformLayers =
        LayerBit(kDefaultLayer) | LayerBit(kCivilianLayer) | LayerBit(kWreckedLayer) | LayerBit(kSceneryLayer);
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
    car->groundLayers = LayerBit(kGroundLayer);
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
    GameObject* root = Child("CivilianCar", nullptr, kCivilianLayer);
    auto* body = root->AddComponent<Rigidbody>();
    body->SetAngularDrag(1.f);
    GameObject* mount = Child("CarVisualParent", root, kCivilianLayer);
    AddBlastChild(root, kCivilianLayer);

    auto* car = root->AddComponent<CivilianCarController>();
    car->myBody = body;
    car->maxSpeed = 12.f;
    auto* deformation = root->AddComponent<CivilianMeshDeformerController>();
    deformation->deformLayers =
        LayerBit(kDefaultLayer) | LayerBit(kPlayerLayer) | LayerBit(kCivilianLayer) | LayerBit(kWreckedLayer);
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
    GameObject* world = Child(style.name, nullptr, kGroundLayer);
    const float z0 = -100.f, length = road::kLength, tile = 50.f, width = 2.f * road::kHalfWidth + 120.f;

    // Tiled ground: exact ray casts and ground checks.
    GameObject* ground = Child("Ground", world, kGroundLayer);
    for (float z = z0; z < z0 + length - 1e-3f; z += tile) {
        GameObject* t = Child("Tile", ground, kGroundLayer);
        t->transform().SetPosition(Vec3(0.f, -0.5f, z + tile * 0.5f));
        auto* box = t->AddComponent<BoxCollider>();
        box->SetSize(Vec3(width, 1.f, tile));
    }
    const float zc = z0 + length * 0.5f;
    GameObject* roadObj = Child("Road", world, kGroundLayer);
    roadObj->transform().SetPosition(Vec3(0.f, 0.f, zc));
    Show(roadObj, primitives::Plane(Vec2(2.f * road::kHalfWidth, length), style.roadColor));
    for (float side : {-1.f, 1.f}) {
        GameObject* verge = Child("Verge", world, kGroundLayer);
        verge->transform().SetPosition(Vec3(side * (road::kHalfWidth + 30.f), -0.01f, zc));
        Show(verge, primitives::Plane(Vec2(60.f, length), style.groundColor));
    }
    // Dashed lane lines and solid edges, one mesh.
    auto lines = std::make_shared<Mesh>();
    const Vec4 white(0.95f, 0.95f, 0.92f, 1.f);
    auto dash = primitives::Box(Vec3(0.15f, 0.02f, 3.f), white);
    for (float x : {-4.f, 0.f, 4.f})
        for (float z = z0; z < z0 + length; z += 10.f)
            primitives::Append(*lines, *dash, glm::translate(Mat4(1.f), Vec3(x, 0.01f, z - zc)));
    auto edge = primitives::Box(Vec3(0.25f, 0.02f, length), white);
    for (float x : {-road::kHalfWidth + 0.4f, road::kHalfWidth - 0.4f})
        primitives::Append(*lines, *edge, glm::translate(Mat4(1.f), Vec3(x, 0.01f, 0.f)));
    GameObject* marks = Child("LaneLines", world, kGroundLayer);
    marks->transform().SetPosition(Vec3(0.f, 0.f, zc));
    Show(marks, lines);

    // Scenery beside the road; buildings and trees may block the camera.
    GameObject* scenery = Child("Scenery", world, kSceneryLayer);
    for (float z = z0; z < z0 + length; z += 30.f) {
        for (float side : {-1.f, 1.f}) {
            const float x = side * (road::kHalfWidth + 8.f + std::fmod(std::abs(z) * 0.37f, 10.f));
            GameObject* s = Child(style.buildings ? "Building" : "Tree", scenery, kSceneryLayer);
            if (style.buildings) {
                const float h = 8.f + std::fmod(std::abs(z) * 0.53f, 14.f);
                s->transform().SetPosition(Vec3(x, h * 0.5f, z));
                Show(s, Cached(style.name + "/building" + std::to_string(static_cast<int>(h)),
                               [&] { return primitives::Box(Vec3(8.f, h, 10.f), style.sceneryColor); }));
                auto* box = s->AddComponent<BoxCollider>();
                box->SetSize(Vec3(8.f, h, 10.f));
            } else {
                s->transform().SetPosition(Vec3(x, 0.f, z));
                Show(s, Cached(style.name + "/tree", [&] {
                         auto tree = std::make_shared<Mesh>();
                         primitives::Append(*tree, *primitives::Cylinder(0.3f, 2.f, Vec4(0.4f, 0.28f, 0.18f, 1.f), 8),
                                            glm::translate(Mat4(1.f), Vec3(0.f, 1.f, 0.f)));
                         primitives::Append(*tree, *primitives::Sphere(1.6f, style.sceneryColor, 6, 10),
                                            glm::translate(Mat4(1.f), Vec3(0.f, 3.2f, 0.f)));
                         tree->RecalculateBounds();
                         return tree;
                     }));
                auto* trunk = s->AddComponent<BoxCollider>();
                trunk->SetSize(Vec3(0.6f, 4.f, 0.6f));
                trunk->SetCenter(Vec3(0.f, 2.f, 0.f));
            }
        }
    }

    // Snowmen on the road: crashing into one first loses the run.
    for (int i = 0; i < style.snowmen; ++i) {
        GameObject* s = Child("Snowman", world, kDefaultLayer);
        s->tag = "Fail";
        s->transform().SetPosition(Vec3(road::kLanes[(i * 3 + 1) % 4], 0.f, 220.f + 260.f * static_cast<float>(i)));
        Show(s, Cached("snowman", [] {
                 auto m = std::make_shared<Mesh>();
                 const Vec4 snow(0.97f, 0.97f, 1.f, 1.f);
                 primitives::Append(*m, *primitives::Sphere(0.8f, snow, 8, 12), glm::translate(Mat4(1.f), Vec3(0, 0.8f, 0)));
                 primitives::Append(*m, *primitives::Sphere(0.55f, snow, 8, 12), glm::translate(Mat4(1.f), Vec3(0, 2.f, 0)));
                 primitives::Append(*m, *primitives::Box(Vec3(0.12f, 0.12f, 0.4f), Vec4(1.f, 0.5f, 0.1f, 1.f)),
                                    glm::translate(Mat4(1.f), Vec3(0, 2.f, 0.6f)));
                 m->RecalculateBounds();
                 return m;
             }));
        auto* c = s->AddComponent<SphereCollider>();
        c->SetRadius(0.9f);
        c->SetCenter(Vec3(0.f, 1.f, 0.f));
    }

    // Pick-ups along the lanes.
    struct Placed {
        PickUpKind kind;
        int lane;
        float z;
    };
    const Placed pickups[] = {{PickUpKind::Speed, 2, 90.f},  {PickUpKind::Money, 1, 170.f}, {PickUpKind::Explode, 3, 260.f},
                              {PickUpKind::Speed, 0, 340.f}, {PickUpKind::Money, 2, 430.f}, {PickUpKind::Explode, 1, 520.f},
                              {PickUpKind::Speed, 3, 610.f}, {PickUpKind::Money, 0, 700.f}};
    for (const Placed& p : pickups) {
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
    GameObject* root = Child(names[static_cast<int>(kind)], nullptr, kDefaultLayer);
    auto* trigger = root->AddComponent<BoxCollider>();
    trigger->SetSize(Vec3(2.5f, 2.5f, 2.5f));
    trigger->SetCenter(Vec3(0.f, 1.25f, 0.f));
    trigger->SetIsTrigger(true);

    GameObject* visual = Child("Visual", root, kDefaultLayer);
    visual->transform().SetLocalPosition(Vec3(0.f, 1.2f, 0.f));
    Vec4 color;
    switch (kind) {
        case PickUpKind::Speed:
            color = Vec4(0.2f, 0.7f, 1.f, 1.f);
            Show(visual, Cached("pickup/speed", [&] {
                     auto m = std::make_shared<Mesh>();
                     for (float z : {-0.35f, 0.35f})
                         primitives::Append(*m, *primitives::Box(Vec3(1.2f, 0.25f, 0.35f), color),
                                            glm::rotate(glm::translate(Mat4(1.f), Vec3(0, 0, z)), 0.785f, Vec3(0, 1, 0)));
                     m->RecalculateBounds();
                     return m;
                 }));
            break;
        case PickUpKind::Money:
            color = Vec4(1.f, 0.82f, 0.15f, 1.f);
            Show(visual, Cached("pickup/money", [&] {
                     auto m = std::make_shared<Mesh>();
                     primitives::Append(*m, *primitives::Cylinder(0.6f, 0.15f, color, 20),
                                        glm::rotate(Mat4(1.f), 1.5708f, Vec3(1, 0, 0)));
                     m->RecalculateBounds();
                     return m;
                 }));
            break;
        case PickUpKind::Explode:
            color = Vec4(1.f, 0.3f, 0.15f, 1.f);
            Show(visual, Cached("pickup/explode", [&] { return primitives::Sphere(0.6f, color, 8, 14); }));
            break;
    }
    auto* pop = Child("Pop", root, kDefaultLayer)->AddComponent<ParticleSystem>();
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
    GameObject* go = Child("TrafficManager", nullptr, kDefaultLayer);
    go->AddComponent<RoadFollower>();
    // Two spawners, each over two lanes, ahead of the manager and facing along the road.
    for (int s = 0; s < 2; ++s) {
        GameObject* spawner = Child("Spawner" + std::to_string(s), go, kDefaultLayer);
        GameObject* points = Child("SpawnPoints", spawner, kDefaultLayer);
        for (int lane = 0; lane < 2; ++lane) {
            GameObject* p = Child("SpawnPoint", points, kDefaultLayer);
            p->transform().SetLocalPosition(Vec3(road::kLanes[s * 2 + lane], 0.05f, road::kSpawnAhead));
        }
    }
    auto* tm = go->AddComponent<TrafficManager>();
    if (const Template* t = TemplateRegistry::Find("civilian_car")) tm->civilianTemplate = *t;
    tm->mask = LayerBit(kPlayerLayer) | LayerBit(kCivilianLayer) | LayerBit(kWreckedLayer);
    World::Get().EndBatch();
    return go;
}

GameObject* BuildTrafficDespawner() {
    World::Get().BeginBatch();
    GameObject* go = Child("TrafficDespawner", nullptr, kDefaultLayer);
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
    for (const CarModelStyle& s : kPlayerModels)
        TemplateRegistry::Register(Template{s.name, [s] { return BuildCarModel(s, true); }});
    for (const CarModelStyle& s : kCivilianBodies)
        TemplateRegistry::Register(Template{s.name, [s] { return BuildCarModel(s, false); }});
    for (const WorldStyle& w : kWorlds) TemplateRegistry::Register(Template{w.name, [w] { return BuildWorld(w); }});
    TemplateRegistry::Register(Template{"player_car", [] { return BuildPlayerCar(); }});
    TemplateRegistry::Register(Template{"civilian_car", [] { return BuildCivilianCar(); }});
    TemplateRegistry::Register(Template{"traffic_manager", [] { return BuildTrafficManager(); }});
    TemplateRegistry::Register(Template{"traffic_despawner", [] { return BuildTrafficDespawner(); }});
    TemplateRegistry::Register(Template{"pickup_speed", [] { return BuildPickUp(PickUpKind::Speed); }});
    TemplateRegistry::Register(Template{"pickup_money", [] { return BuildPickUp(PickUpKind::Money); }});
    TemplateRegistry::Register(Template{"pickup_explode", [] { return BuildPickUp(PickUpKind::Explode); }});
}

}  // namespace pileup
