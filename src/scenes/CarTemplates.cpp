#include "scenes/CarTemplates.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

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
#include "platform/gfx/Light.h"
#include "platform/gfx/MeshFilter.h"
#include "platform/gfx/MeshPicture.h"
#include "platform/gfx/MeshRenderer.h"
#include "platform/gfx/ParticleSystem.h"
#include "platform/gfx/Primitives.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "scenes/RoadFollower.h"
#include "scenes/TemplateMeshes.h"
#include "scenes/WorldLook.h"
#include "traffic/CivilianCarController.h"
#include "traffic/Collectables.h"
#include "traffic/CustomizeCivilian.h"
#include "traffic/OpeningTraffic.h"
#include "traffic/TrafficManager.h"
#include "ui/UISprites.h"

namespace pileup {

using template_meshes::SharedMesh;

namespace {

GameObject* Child(const std::string& name, GameObject* parent, int layer) {
    GameObject* go = GameObject::Create(name, parent ? &parent->transform() : nullptr);
    go->SetLayer(layer);
    return go;
}

// A car model's meshes, made once a process and shared by every car of the model.
std::shared_ptr<Mesh> BodyMesh(const CarModelStyle& style) {
    return SharedMesh(style.name + "/body", [&] { return template_meshes::CarBody(style); });
}
std::shared_ptr<Mesh> CabinMesh(const CarModelStyle& style) {
    return SharedMesh(style.name + "/cabin", [&] { return template_meshes::CarCabin(style); });
}
std::shared_ptr<Mesh> WheelMesh(const CarModelStyle& style) {
    return SharedMesh("wheel" + std::to_string(style.wheelRadius), [&] { return template_meshes::Wheel(style.wheelRadius); });
}

MeshFilter* Show(GameObject* go, std::shared_ptr<Mesh> mesh) {
    auto* filter = go->AddComponent<MeshFilter>();
    filter->SetSharedMesh(std::move(mesh));
    go->AddComponent<MeshRenderer>();
    return filter;
}

// The fireball: a hot core that swells and cools to dark smoke within a second.
ParticleSystem* BlastEffect(GameObject* go) {
    auto* fx = go->AddComponent<ParticleSystem>();
    ParticleSettings& s = fx->settings;
    s.duration = 0.15f;
    s.burstCount = 55;
    s.lifetimeMin = 0.45f, s.lifetimeMax = 1.1f;
    s.speedMin = 2.f, s.speedMax = 7.f;
    s.sizeMin = 1.4f, s.sizeMax = 2.8f;
    s.endSize = 2.4f;
    s.startColor = Vec4(1.f, 0.62f, 0.18f, 0.9f);
    s.endColor = Vec4(0.75f, 0.12f, 0.03f, 0.f);
    s.gravity = Vec3(0.f, 3.f, 0.f);
    s.drag = 2.5f;
    s.shapeRadius = 1.f;
    s.blend = ParticleBlend::Additive;
    s.maxParticles = 80;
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

CarLayout LayoutOf(const CarModelStyle& style) {
    CarLayout l;
    const float wheelY = style.wheelRadius;
    const float bodyY = wheelY + style.bodySize.y * 0.5f;
    l.chassis = Vec3(0.f, bodyY, 0.f);
    l.cabin = Vec3(0.f, bodyY + style.bodySize.y * 0.5f, style.cabinOffsetZ);
    const float wx = style.bodySize.x * 0.5f - 0.1f;
    const float wz = style.bodySize.z * 0.5f - style.wheelRadius - 0.25f;
    for (int i = 0; i < 4; ++i) l.wheels[i] = Vec3((i % 2 == 0) ? wx : -wx, wheelY, i < 2 ? wz : -wz);
    return l;
}

Image CarPicture(const CarModelStyle& style, int width, int height) {
    // Fresh meshes, not the shared ones: this may run on a painting thread.
    const CarLayout l = LayoutOf(style);
    std::vector<MeshPicturePart> parts;
    parts.push_back({template_meshes::CarBody(style), glm::translate(Mat4(1.f), l.chassis)});
    parts.push_back({template_meshes::CarCabin(style), glm::translate(Mat4(1.f), l.cabin)});
    std::shared_ptr<const Mesh> wheel = template_meshes::Wheel(style.wheelRadius);
    for (const Vec3& w : l.wheels) parts.push_back({wheel, glm::translate(Mat4(1.f), w)});
    return RenderMeshPicture(parts, width, height);
}

GameObject* BuildCarModel(const CarModelStyle& style, bool forPlayer) {
    const int layer = forPlayer ? layers::kPlayerCar : layers::kCivilian;
    World::Get().BeginBatch();
    GameObject* model = Child(style.name, nullptr, layer);
    const CarLayout layout = LayoutOf(style);

    GameObject* parts = Child("BodyParts", model, layer);
    GameObject* chassis = Child("Chassis", parts, layer);
    chassis->transform().SetLocalPosition(layout.chassis);
    MeshFilter* chassisMesh = Show(chassis, BodyMesh(style));
    GameObject* cabin = Child("Cabin", parts, layer);
    cabin->transform().SetLocalPosition(layout.cabin);
    MeshFilter* cabinMesh = Show(cabin, CabinMesh(style));
    AddGroundShadow(model, Vec2(style.bodySize.x + 1.5f, style.bodySize.z + 1.6f));

    // Wheels spin about their own x, so their objects stay unrotated.
    std::vector<GameObject*> wheels;
    auto* wheelController = model->AddComponent<CarWheelController>();
    for (int i = 0; i < 4; ++i) {
        GameObject* w = Child(i < 2 ? "FrontWheel" : "RearWheel", parts, layer);
        w->transform().SetLocalPosition(layout.wheels[i]);
        Show(w, WheelMesh(style));
        (i < 2 ? wheelController->_frontWheelTransforms : wheelController->_rearWheelTransforms).push_back(&w->transform());
        wheels.push_back(w);
    }

    // One box round the whole car until the blast breaks it into parts.
    GameObject* colliders = Child("Colliders", model, layer);
    const float top = layout.cabin.y + std::max(style.cabinSize.y, style.cargoSize.y);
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
    // Air drag on top of the tyres' grip: an out-of-control car comes to rest near its crash,
    // inside its own blast, instead of sliding on for a hundred units.
    body->SetDrag(0.5f);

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
    // No damage calculator: the player's own wreck earns nothing and its label reads "You".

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
    car->maxSpeed = 26.f;
    car->acceleration = 26.f;  // against the drag: about 13 units/s² left at top speed
    car->deceleration = 8.f;
    // A full drag crosses one lane (4 units) in about half a second, smoothing included.
    car->horizontalMovementSpeed = 9.f;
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
    // Driving sets the velocity outright, so drag only tells once a car has crashed: wrecks come
    // to rest within a second or two, near the crash, and the blast still finds them there.
    body->SetDrag(1.f);
    GameObject* mount = Child("CarVisualParent", root, layers::kCivilian);
    AddBlastChild(root, layers::kCivilian);

    auto* car = root->AddComponent<CivilianCarController>();
    car->myBody = body;
    // Slow enough that a cluster the player's car runs into is still round the wreck when the
    // blast comes a few seconds later, and its chain goes through the whole cluster.
    car->maxSpeed = 6.f;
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

namespace {

// A grid in the xz plane, coloured per vertex by `paint` (world x and z relative to the
// mesh's centre), so long flat ground shows patches and wear instead of one flat colour.
// Columns [x0, x1] and rows [z0, z1] of a painted grid of `size` (cells across and along),
// centred on the origin.
std::shared_ptr<Mesh> PaintedGround(Vec2 size, int cellsX, int cellsZ, int x0, int x1, int z0, int z1,
                                    const std::function<Vec4(float, float)>& paint) {
    auto m = std::make_shared<Mesh>();
    std::vector<Vec3> v;
    std::vector<Vec4> c;
    std::vector<uint32_t> t;
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) {
            const float px = (static_cast<float>(x) / cellsX - 0.5f) * size.x,
                        pz = (static_cast<float>(z) / cellsZ - 0.5f) * size.y;
            v.emplace_back(px, 0.f, pz);
            c.push_back(paint(px, pz));
        }
    const uint32_t row = static_cast<uint32_t>(x1 - x0 + 1);
    for (uint32_t z = 0; z < static_cast<uint32_t>(z1 - z0); ++z)
        for (uint32_t x = 0; x < static_cast<uint32_t>(x1 - x0); ++x) {
            const uint32_t a = z * row + x, bb = a + 1, cc = a + row + 1, d = a + row;
            t.insert(t.end(), {a, d, cc, a, cc, bb});
        }
    m->SetVertices(std::move(v));
    m->SetColors(std::move(c));
    m->SetTriangles(std::move(t));
    m->SetNormals(std::vector<Vec3>(m->vertices().size(), Vec3(0.f, 1.f, 0.f)));
    m->RecalculateBounds();
    return m;
}

// A painted grid shown in patches of `colsPerPatch` cells across and ten along, children named
// `name` of `parent`: a view down the road draws only the patches in front of it, and of a wide
// ground only those beside the road it sees (each patch's vertices cost a software renderer
// whether or not they land on the screen). Neighbours share their edge rows and columns, so the
// ground is seamless and the same picture as one grid. The meshes never dent: built once per
// look (`key`) and kept across reloads.
void ShowPaintedGround(GameObject* parent, const std::string& name, const std::string& key, Vec2 size, int cellsX, int cellsZ,
                       int colsPerPatch, const std::function<Vec4(float, float)>& paint) {
    constexpr int kRowsPerPatch = 10;
    colsPerPatch = std::clamp(colsPerPatch, 1, cellsX);
    for (int z0 = 0; z0 < cellsZ; z0 += kRowsPerPatch)
        for (int x0 = 0; x0 < cellsX; x0 += colsPerPatch) {
            const int z1 = std::min(z0 + kRowsPerPatch, cellsZ), x1 = std::min(x0 + colsPerPatch, cellsX);
            GameObject* patch = Child(name, parent, parent->layer());
            const std::string part = x0 == 0 && x1 == cellsX ? std::to_string(z0) : std::to_string(z0) + "x" + std::to_string(x0);
            Show(patch, SharedMesh(key + "/" + part, [&] { return PaintedGround(size, cellsX, cellsZ, x0, x1, z0, z1, paint); }));
        }
}

float Noise(float x, float z) {
    float h = std::sin(x * 12.9898f + z * 78.233f) * 43758.5453f;
    return h - std::floor(h);
}

Vec4 Scale(Vec4 c, float k) { return Vec4(Vec3(c) * k, c.a); }

// A scenery piece: a collider on the blocking layer with its visual as the first child, so the
// camera's blocker can hide the visual alone. Far pieces skip the collider.
GameObject* Piece(GameObject* parent, const std::string& name, Vec3 at, float yaw, std::shared_ptr<Mesh> mesh, Vec3 box) {
    GameObject* p = Child(name, parent, layers::kScenery);
    p->transform().SetPosition(at);
    p->transform().SetEulerAngles(Vec3(0.f, yaw, 0.f));
    GameObject* visual = Child("Visual", p, layers::kScenery);
    Show(visual, std::move(mesh));
    if (box.x > 0.f) {
        auto* c = p->AddComponent<BoxCollider>();
        c->SetSize(box);
        c->SetCenter(Vec3(0.f, box.y * 0.5f, 0.f));
    }
    return p;
}

void BuildScenery(GameObject* world, const WorldStyle& style, float z0, float length) {
    using namespace template_meshes;
    GameObject* scenery = Child("Scenery", world, layers::kScenery);
    const std::string key = style.name + "/";
    const float edge = road::kHalfWidth;
    auto rnd = [](float a, float b) { return Noise(a * 1.37f + 0.5f, b * 0.71f + 2.f); };
    // Guard rails on both edges, lamp posts on the worlds with lights.
    auto rail = SharedMesh("rail50", [] { return GuardRail(50.f); });
    for (float side : {-1.f, 1.f})
        for (float z = z0 + 25.f; z < z0 + length; z += 50.f) {
            GameObject* r = Child("GuardRail", scenery, layers::kScenery);
            r->transform().SetPosition(Vec3(side * (edge + 0.7f), 0.f, z));
            Show(r, rail);
        }
    if (style.scenery == SceneryKind::Forest || style.scenery == SceneryKind::City)
        for (float side : {-1.f, 1.f}) {
            auto lamp = SharedMesh(side < 0 ? "lamp/left" : "lamp/right", [side] { return LampPost(side); });
            for (float z = z0 + 20.f; z < z0 + length; z += 45.f) {
                GameObject* l = Child("LampPost", scenery, layers::kScenery);
                l->transform().SetPosition(Vec3(side * (edge + 1.6f), 0.f, z));
                Show(l, lamp);
            }
        }
    const Vec4 green = style.sceneryColor, accent = style.accentColor;
    // Counted in steps: z itself starts off the 24- and 48-unit grid, so z % n would never be 0.
    int step = 0;
    for (float z = z0; z < z0 + length; z += 12.f, ++step)
        for (float side : {-1.f, 1.f}) {
            const float r1 = rnd(z, side), r2 = rnd(side * 3.f, z), r3 = rnd(z * 0.3f, side * 7.f);
            const float yaw = r3 * 360.f;
            const float nearX = side * (edge + 6.f + r1 * 8.f), farX = side * (edge + 22.f + r2 * 30.f);
            const float zz = z + r3 * 6.f;
            switch (style.scenery) {
                case SceneryKind::Forest:
                    if (r2 < 0.55f)
                        Piece(scenery, "Tree", Vec3(nearX, 0.f, zz), yaw, SharedMesh(key + "tree", [&] { return Tree(green); }),
                              Vec3(0.6f, 4.f, 0.6f));
                    else if (r2 < 0.8f)
                        Piece(scenery, "Pine", Vec3(nearX, 0.f, zz), yaw,
                              SharedMesh(key + "pine", [&] { return Pine(Scale(green, 0.8f), false); }), Vec3(0.6f, 4.f, 0.6f));
                    else
                        Piece(scenery, "Rock", Vec3(nearX * 0.8f, 0.f, zz), yaw,
                              SharedMesh(key + "rock", [&] { return Rock(accent, 1.2f); }), Vec3(2.f, 1.5f, 2.f));
                    Piece(scenery, "FarTree", Vec3(farX, 0.f, zz + 5.f), yaw,
                          SharedMesh(key + (r1 < 0.5f ? "tree" : "pine"),
                                     [&] { return r1 < 0.5f ? Tree(green) : Pine(Scale(green, 0.8f), false); }),
                          Vec3(0.f));
                    break;
                case SceneryKind::Desert:
                    if (r2 < 0.45f)
                        Piece(scenery, "Cactus", Vec3(nearX, 0.f, zz), yaw,
                              SharedMesh(key + "cactus", [&] { return Cactus(accent); }), Vec3(0.7f, 3.6f, 0.7f));
                    else
                        Piece(scenery, "Rock", Vec3(nearX, 0.f, zz), yaw,
                              SharedMesh(key + "rock", [&] { return Rock(Scale(green, 0.9f), 1.4f); }), Vec3(2.4f, 1.6f, 2.4f));
                    if (step % 4 == 0) {
                        const int v = static_cast<int>(r1 * 3.f);
                        const Vec3 size(14.f + 8.f * v, 10.f + 6.f * r2 + 4.f * v, 16.f + 6.f * v);
                        Piece(scenery, "Mesa", Vec3(side * (edge + 45.f + r2 * 40.f), 0.f, zz), std::floor(yaw / 90.f) * 90.f,
                              SharedMesh(key + "mesa" + std::to_string(v) + std::to_string(static_cast<int>(r2 * 4.f)),
                                         [&] { return Mesa(green, size); }),
                              Vec3(0.f));
                    }
                    break;
                case SceneryKind::Snow:
                    Piece(scenery, "Pine", Vec3(nearX, 0.f, zz), yaw, SharedMesh(key + "pine", [&] { return Pine(green, true); }),
                          Vec3(0.6f, 4.f, 0.6f));
                    Piece(scenery, "FarPine", Vec3(farX, 0.f, zz + 5.f), yaw,
                          SharedMesh(key + "pine", [&] { return Pine(green, true); }), Vec3(0.f));
                    if (r1 < 0.6f)
                        Piece(scenery, "Drift", Vec3(side * (edge + 2.5f + r3 * 2.f), 0.f, zz + 3.f), 0.f,
                              SharedMesh(key + "drift", [&] { return Drift(accent, Vec3(3.f, 0.9f, 6.f)); }), Vec3(0.f));
                    break;
                case SceneryKind::City: {
                    if (step % 2 != 0) break;
                    const int v = static_cast<int>(r1 * 4.f);
                    const float h = 10.f + 7.f * static_cast<float>(v);
                    const Vec3 size(9.f, h, 11.f);
                    const Vec4 tones[] = {green, Scale(green, 0.85f), Vec4(0.85f, 0.7f, 0.6f, 1.f), Vec4(0.75f, 0.78f, 0.85f, 1.f)};
                    const Vec4 tone = tones[static_cast<int>(r2 * 4.f) % 4];
                    Piece(scenery, "Building", Vec3(side * (edge + 9.f), 0.f, zz), 0.f,
                          SharedMesh(key + "building" + std::to_string(v) + std::to_string(static_cast<int>(r2 * 4.f) % 4),
                                     [&] { return Building(tone, accent, size); }),
                          size);
                    Piece(
                        scenery, "FarBuilding", Vec3(side * (edge + 26.f + r3 * 10.f), 0.f, zz + 6.f), 0.f,
                        SharedMesh(key + "building" + std::to_string((v + 2) % 4) + std::to_string(static_cast<int>(r3 * 4.f) % 4),
                                   [&] {
                                       return Building(tones[static_cast<int>(r3 * 4.f) % 4], accent,
                                                       Vec3(9.f, 10.f + 7.f * static_cast<float>((v + 2) % 4), 11.f));
                                   }),
                        Vec3(0.f));
                    break;
                }
            }
        }
}

}  // namespace

GameObject* BuildWorld(const WorldStyle& style) {
    World::Get().BeginBatch();
    GameObject* world = Child(style.name, nullptr, layers::kGround);
    const float z0 = -100.f, length = road::kLength, tile = 50.f, width = 2.f * road::kHalfWidth + 120.f;

    // The world's light and air.
    RenderSettings::sky = !LowGraphics();
    RenderSettings::shadowMap = ShadowMapLook();
    RenderSettings::skyTop = style.skyTop;
    RenderSettings::fogMode = FogMode::Linear;
    RenderSettings::fogColor = style.fogColor;
    RenderSettings::fogStart = style.fogStart;
    RenderSettings::fogEnd = style.fogEnd;
    RenderSettings::ambientSky = style.ambientSky;
    RenderSettings::ambientGround = style.ambientGround;
    if (Light* sun = Light::main()) sun->color = style.sunColor;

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
    // Asphalt with wear: darker tyre tracks in each lane, lighter shoulders, a little grain.
    const Vec4 asphalt = style.roadColor;
    ShowPaintedGround(roadObj, "Road", style.name + "/road", Vec2(2.f * road::kHalfWidth, length), 40, 200, 40,
                      [asphalt](float x, float z) {
                          float k = 0.94f + 0.1f * Noise(std::floor(x * 2.f), std::floor(z * 0.5f));
                          for (float lane : road::kLanes)
                              for (float wheel : {-0.85f, 0.85f})
                                  if (std::abs(x - lane - wheel) < 0.35f) k *= 0.86f;
                          if (std::abs(x) > road::kHalfWidth - 1.f) k *= 1.12f;
                          return Scale(asphalt, k);
                      });
    // The verges reach past where the fog hides everything from any camera over the road or
    // the wrecks beside it, so no view (a landscape window, the high sweep) looks past them;
    // they lie in patches of the world's ground.
    const Vec4 earth = style.groundColor;
    for (float side : {-1.f, 1.f}) {
        GameObject* verge = Child("Verge", world, layers::kGround);
        verge->transform().SetPosition(Vec3(side * (road::kHalfWidth + road::kVergeWidth * 0.5f), -0.01f, zc));
        ShowPaintedGround(verge, "Verge", style.name + (side < 0.f ? "/verge-left" : "/verge-right"),
                          Vec2(road::kVergeWidth, length), 50, 160, 10, [earth, side](float x, float z) {
                              const float n = Noise(std::floor(x / 8.f) + side * 17.f, std::floor(z / 10.f));
                              const float n2 = Noise(std::floor(x / 3.f) - side, std::floor(z / 4.f) + 5.f);
                              return Scale(earth, 0.88f + 0.16f * n + 0.06f * n2);
                          });
    }
    // The road and its verges cover this (a metre in from their edges) while the world is there:
    // no sky need be drawn where they hide it.
    const float groundHalfWidth = road::kHalfWidth + road::kVergeWidth - 1.f;
    world->AddComponent<GroundCover>()->rect = Vec4(-groundHalfWidth, z0 + 1.f, groundHalfWidth, z0 + length - 1.f);
    // Dashed lane lines and solid edges, in patches along the road like the asphalt's (a view
    // down the road draws only those in front of it).
    constexpr float kLinesPatch = 80.f;  // a whole number of dashes
    GameObject* marks = Child("LaneLines", world, layers::kGround);
    for (float pz = z0; pz < z0 + length - 1e-3f; pz += kLinesPatch) {
        const float patchLength = std::min(kLinesPatch, z0 + length - pz), centre = pz + patchLength * 0.5f;
        GameObject* patch = Child("LaneLines", marks, layers::kGround);
        patch->transform().SetPosition(Vec3(0.f, 0.f, centre));
        Show(patch, SharedMesh("lane_lines/" + std::to_string(static_cast<int>(pz)),
                               [&] { return template_meshes::LaneLines(pz, patchLength, centre); }));
    }

    BuildScenery(world, style, z0, length);

    // The road's end: traffic leaves play just before it, and a barrier across the whole
    // ground stops the player's car there (a crash, like any other) instead of a fall.
    const float end = z0 + length;
    GameObject* barrier = Child("RoadEnd", world, layers::kDefault);
    barrier->transform().SetPosition(Vec3(0.f, 1.5f, end - road::kEndBarrierInset));
    Show(barrier, SharedMesh("road_end",
                             [] { return primitives::Box(Vec3(2.f * road::kHalfWidth, 3.f, 1.f), Vec4(0.9f, 0.3f, 0.15f, 1.f)); }));
    barrier->AddComponent<BoxCollider>()->SetSize(Vec3(width, 3.f, 1.f));
    GameObject* endDespawner = Child("RoadEndDespawner", world, layers::kDefault);
    endDespawner->transform().SetPosition(Vec3(0.f, 4.f, end - road::kEndBarrierInset - 10.f));
    auto* endTrigger = endDespawner->AddComponent<BoxCollider>();
    endTrigger->SetSize(Vec3(width, 12.f, 4.f));
    endTrigger->SetIsTrigger(true);
    endDespawner->AddComponent<TrafficDespawner>();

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
    // One spawner a lane, each with points at a few distances far ahead of the manager, facing
    // along the road. The lanes fill side by side, so the traffic comes in loose groups.
    for (int lane = 0; lane < 4; ++lane) {
        GameObject* spawner = Child("Spawner" + std::to_string(lane), go, layers::kDefault);
        GameObject* points = Child("SpawnPoints", spawner, layers::kDefault);
        for (float ahead : road::kSpawnAhead) {
            GameObject* p = Child("SpawnPoint", points, layers::kDefault);
            p->transform().SetLocalPosition(Vec3(road::kLanes[lane], 0.05f, ahead));
        }
    }
    auto* tm = go->AddComponent<TrafficManager>();
    if (const Template* t = TemplateRegistry::Find("civilian_car")) tm->civilianTemplate = *t;
    tm->mask = LayerBit(layers::kPlayerCar) | LayerBit(layers::kCivilian) | LayerBit(layers::kCrashed);
    // The lane is checked from 10 units behind a point to 10 ahead: a ray that starts inside a
    // car does not see it, and a car round the start of a shorter ray (the longest body is 5.4)
    // can still overlap one put on the point.
    tm->spawnOffset = 10.f;
    tm->distance = 20.f;
    World::Get().EndBatch();
    return go;
}

GameObject* BuildOpeningTraffic() {
    GameObject* go = Child("OpeningTraffic", nullptr, layers::kDefault);
    auto* opening = go->AddComponent<OpeningTraffic>();
    const auto placements = OpeningTrafficPlacements();
    opening->placements.assign(placements.begin(), placements.end());
    // About half the spots at the first level's traffic (0.7 + 1.0), every spot once the
    // Traffic stat and the later levels bring the ratio down to 0.9.
    opening->fullAtTrafficRatio = 0.9f;
    opening->mask =
        LayerBit(layers::kDefault) | LayerBit(layers::kPlayerCar) | LayerBit(layers::kCivilian) | LayerBit(layers::kCrashed);
    return go;
}

GameObject* BuildTrafficDespawner(float offsetZ) {
    World::Get().BeginBatch();
    GameObject* go = Child("TrafficDespawner", nullptr, layers::kDefault);
    go->AddComponent<RoadFollower>()->offset = Vec3(0.f, 0.f, offsetZ);
    auto* box = go->AddComponent<BoxCollider>();
    box->SetSize(Vec3(2.f * road::kHalfWidth + 40.f, 12.f, 4.f));
    box->SetCenter(Vec3(0.f, 4.f, 0.f));
    box->SetIsTrigger(true);
    go->AddComponent<TrafficDespawner>();
    World::Get().EndBatch();
    return go;
}

std::vector<std::function<void()>> CarMeshMakers() {
    std::vector<std::function<void()>> makers;
    for (std::span<const CarModelStyle> models : {PlayerCarModels(), CivilianBodies()})
        for (const CarModelStyle& s : models)
            makers.emplace_back([s] {
                BodyMesh(s);
                CabinMesh(s);
                WheelMesh(s);
            });
    return makers;
}

void RegisterCarTemplates() {
    for (const CarModelStyle& s : PlayerCarModels())
        TemplateRegistry::Register(Template{s.name, [s] { return BuildCarModel(s, true); }});
    for (const CarModelStyle& s : CivilianBodies())
        TemplateRegistry::Register(Template{s.name, [s] { return BuildCarModel(s, false); }});
    // The cars' pictures in the UI (the level list's car images) are shots of these models.
    for (const CarModelStyle& s : PlayerCarModels())
        if (UISprites::Known(s.name)) UISprites::SetPainter(s.name, [s] { return CarPicture(s); });
    for (const WorldStyle& w : WorldStyles()) TemplateRegistry::Register(Template{w.name, [w] { return BuildWorld(w); }});
    TemplateRegistry::Register(Template{"player_car", [] { return BuildPlayerCar(); }});
    TemplateRegistry::Register(Template{"civilian_car", [] { return BuildCivilianCar(); }});
    TemplateRegistry::Register(Template{"traffic_manager", [] { return BuildTrafficManager(); }});
    TemplateRegistry::Register(Template{"traffic_despawner", [] { return BuildTrafficDespawner(road::kDespawnBehind); }});
    TemplateRegistry::Register(Template{"traffic_despawner_far", [] { return BuildTrafficDespawner(road::kDespawnAheadFar); }});
    TemplateRegistry::Register(Template{"traffic_despawner_ahead", [] {
                                            GameObject* go = BuildTrafficDespawner(road::kDespawnAheadFar);
                                            go->GetComponent<RoadFollower>()->settledOffsetZ = road::kDespawnAhead;
                                            return go;
                                        }});
    TemplateRegistry::Register(Template{"opening_traffic", [] { return BuildOpeningTraffic(); }});
    TemplateRegistry::Register(Template{"pickup_speed", [] { return BuildPickUp(PickUpKind::Speed); }});
    TemplateRegistry::Register(Template{"pickup_money", [] { return BuildPickUp(PickUpKind::Money); }});
    TemplateRegistry::Register(Template{"pickup_explode", [] { return BuildPickUp(PickUpKind::Explode); }});
}

}  // namespace pileup
