#include <map>

#include "CarTrafficFixtures.h"
#include "car/CarWheelController.h"
#include "damage/CarExplosionController.h"
#include "damage/DamageCalculator.h"
#include "damage/MeshDeformer.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Content.h"
#include "platform/core/TemplateRegistry.h"
#include "platform/gfx/MeshFilter.h"
#include "platform/gfx/ParticleSystem.h"
#include "scenes/CarTemplates.h"
#include "scenes/RoadFollower.h"
#include "scenes/TemplateMeshes.h"
#include "scenes/TemplateTuning.h"
#include "traffic/CustomizeCivilian.h"

namespace pileup::cartraffic {
namespace {

class TemplatesTest : public CarTrafficTest {
protected:
    void SetUp() override {
        CarTrafficTest::SetUp();
        RegisterCarTemplates();
    }
    static GameObject* Make(const char* name) {
        const Template* t = TemplateRegistry::Find(name);
        EXPECT_NE(t, nullptr) << name;
        return t ? Instantiate(*t) : nullptr;
    }
};

TEST_F(TemplatesTest, TheLevelAndCivilianListsNameOnlyKnownTemplates) {
    LevelsSO levels;
    EXPECT_NO_THROW(levels.LoadDesignerData(ContentPath("levels.json")));
    EXPECT_FALSE(levels.levels.empty());
    CarDatabase cars;
    EXPECT_NO_THROW(cars.LoadDesignerData(ContentPath("civilian_cars.json")));
    EXPECT_EQ(cars.cars.size(), 4u);
}

// The despawner ahead rides beyond the spawn points while the player's controller is on, and
// once the crash switches it off slides back to just past the wreck at its own pace in real
// time (slow motion or not), over every car between, and stays there.
// The start-up makes the car models' meshes ahead; a model built afterwards makes none.
TEST_F(TemplatesTest, TheCarMeshMakersMakeEveryMeshTheCarModelsShow) {
    const std::vector<std::function<void()>> makers = CarMeshMakers();
    EXPECT_EQ(makers.size(), PlayerCarModels().size() + CivilianBodies().size());
    for (const auto& make : makers) make();
    size_t made = template_meshes::SharedMeshCount();
    bool first = true;
    for (std::span<const CarModelStyle> models : {PlayerCarModels(), CivilianBodies()})
        for (const CarModelStyle& s : models) {
            EXPECT_NE(Make(s.name.c_str()), nullptr);
            // The first car also brings the ground shadow's blob, one mesh under every car.
            EXPECT_LE(template_meshes::SharedMeshCount(), made + (first ? 1 : 0)) << s.name << " made a mesh of its own";
            made = template_meshes::SharedMeshCount();
            first = false;
        }
}

TEST_F(TemplatesTest, TheDespawnerAheadClosesInOnTheWreckOnceTheControlsAreOff) {
    for (float scale : {1.f, 0.5f}) {
        SCOPED_TRACE(scale);
        GameObject* car = GameObject::Create("Car");
        car->transform().SetPosition(Vec3(0.f, 0.f, 100.f));
        auto* controls = car->AddComponent<PlayerCarController>();
        GameObject* despawner = Make("traffic_despawner_ahead");
        auto* rf = despawner->GetComponent<RoadFollower>();
        rf->target = car;
        rf->whileEnabled = controls;
        // Civilians still driving (slowly) between the spawn points and the wreck.
        MakeGround(-50.f, 600.f, 50.f);
        TrafficAssets assets;
        TrafficSetup setup;
        TrafficManager* tm = MakeTrafficManager(assets, setup);
        tm->SetCarSpawner(false);  // the pool's cars are these only
        std::vector<GameObject*> parked;
        for (float z : {240.f, 300.f, 350.f}) {
            CivilianCarController* c = tm->civilianPool.Get();
            c->transform().SetPosition(Vec3(2.f, 0.05f, z));
            c->maxSpeed = c->currentSpeed = 1.f;
            parked.push_back(c->gameObject());
        }
        Frames(30);
        EXPECT_FLOAT_EQ(despawner->transform().position().z, 100.f + road::kDespawnAheadFar);
        for (GameObject* c : parked) EXPECT_TRUE(c->activeSelf());
        Time::SetTimeScale(scale);
        controls->SetEnabled(false);
        const float travel = road::kDespawnAheadFar - road::kDespawnAhead;
        RealSeconds(0.5 * travel / rf->slideSpeed);
        EXPECT_NEAR(rf->CurrentOffsetZ(), road::kDespawnAheadFar - 0.5f * travel, 2.f);
        RealSeconds(travel / rf->slideSpeed);
        EXPECT_FLOAT_EQ(rf->CurrentOffsetZ(), road::kDespawnAhead);
        EXPECT_FLOAT_EQ(despawner->transform().position().z, 100.f + road::kDespawnAhead);
        for (GameObject* c : parked) EXPECT_FALSE(c->activeSelf()) << "swept back into the pool";
        Time::SetTimeScale(1.f);
        Engine::Get().ResetForTests();
        RegisterCarTemplates();
    }
}

TEST_F(TemplatesTest, CarsFollowTheLayoutTheExplosionReadsAndOwnTheirDents) {
    CarDatabase db;
    db.LoadDesignerData(ContentPath("civilian_cars.json"));
    db.cars = {db.cars[0]};  // both cars get the same body
    std::vector<GameObject*> cars;
    for (int i = 0; i < 2; ++i) {
        World::Get().BeginBatch();
        GameObject* c = Make("civilian_car");
        c->GetComponent<CustomizeCivilian>()->civilianCarDatabase = &db;
        World::Get().EndBatch();
        c->transform().SetPosition(Vec3(4.f * static_cast<float>(i), 0.f, 0.f));
        cars.push_back(c);
    }
    MakeGround();
    Frames(2);
    for (GameObject* c : cars) {
        Transform& root = c->transform();
        ASSERT_GE(root.childCount(), 2);
        ASSERT_EQ(root.GetChild(0)->childCount(), 1);
        GameObject* model = root.GetChild(0)->GetChild(0)->gameObject();
        EXPECT_NE(model->GetComponent<CarExplosionController>(), nullptr);
        EXPECT_NE(model->GetComponent<MeshDeformer>(), nullptr);
        EXPECT_NE(model->GetComponent<CarWheelController>(), nullptr);
        GameObject* last = root.GetChild(root.childCount() - 1)->gameObject();
        EXPECT_NE(last->GetComponent<ParticleSystem>(), nullptr);
        EXPECT_NE(last->GetComponent<AudioSource>(), nullptr);
        EXPECT_EQ(model->layer(), kCivilianLayer);
    }
    // A dent written into one car's mesh leaves the other car's mesh as it was.
    auto meshOf = [](GameObject* c) {
        return c->transform().GetChild(0)->GetChild(0)->gameObject()->GetComponentsInChildren<MeshFilter>()[0];
    };
    MeshFilter* a = meshOf(cars[0]);
    MeshFilter* b = meshOf(cars[1]);
    const Vec3 before = b->mesh->vertices()[0];
    a->mesh->MutableVertices()[0] += Vec3(0.f, -0.3f, 0.f);
    EXPECT_EQ(b->mesh->vertices()[0], before);
    EXPECT_NE(a->mesh->vertices()[0], before);
}

// Cars built by the templates, dropped onto the world the templates build, land without a dent,
// a loose part or a crash: touching the ground is not an impact until the player car takes off.
TEST_F(TemplatesTest, CarsDroppedOntoTheRoadNeitherDentNorSplit) {
    CarDatabase db;
    db.LoadDesignerData(ContentPath("civilian_cars.json"));
    Make("world_highway");
    GameObject* player = BuildPlayerCar();
    Instantiate(*TemplateRegistry::Find("car_truck"), player->transform().GetChild(0));
    World::Get().BeginBatch();
    GameObject* civilian = Make("civilian_car");
    civilian->GetComponent<CustomizeCivilian>()->civilianCarDatabase = &db;
    World::Get().EndBatch();
    civilian->GetComponent<CivilianCarController>()->maxSpeed = 0.f;
    player->transform().SetPosition(Vec3(road::kLanes[1], 2.5f, 20.f));
    civilian->transform().SetPosition(Vec3(road::kLanes[3], 2.5f, 20.f));
    Frames(1);
    struct Watched {
        GameObject* car;
        std::vector<std::vector<Vec3>> vertices;
    };
    std::vector<Watched> cars;
    for (GameObject* car : {player, civilian}) {
        Watched w{car, {}};
        for (MeshFilter* mf : car->GetComponentsInChildren<MeshFilter>()) w.vertices.push_back(mf->mesh->vertices());
        ASSERT_GE(w.vertices.size(), 2u) << car->name;  // the model is in place
        cars.push_back(std::move(w));
    }
    Frames(180);
    for (const Watched& w : cars) {
        SCOPED_TRACE(w.car->name);
        EXPECT_NEAR(w.car->transform().position().y, 0.f, 0.1f);  // it landed and stays on the road
        auto* deformation = w.car->GetComponent<MeshDeformerController>();
        EXPECT_FALSE(deformation->IsDeformed());
        if (w.car == player)
            EXPECT_EQ(w.car->GetComponent<DamageCalculator>(), nullptr);  // the player's wreck earns nothing
        else
            EXPECT_EQ(w.car->GetComponent<DamageCalculator>()->damageCounter, 0.f);
        EXPECT_EQ(w.car->GetComponentsInChildren<Rigidbody>().size(), 1u);  // no part came loose
        std::vector<MeshFilter*> filters = w.car->GetComponentsInChildren<MeshFilter>();
        ASSERT_EQ(filters.size(), w.vertices.size());
        for (size_t i = 0; i < filters.size(); ++i) EXPECT_EQ(filters[i]->mesh->vertices(), w.vertices[i]) << i;
    }
    EXPECT_EQ(civilian->layer(), kCivilianLayer);
}

// The road and verges are drawn in patches: together they cover each ground once, with no gap
// or overlap, and where patches meet they share vertices of one colour (no seam shows).
TEST_F(TemplatesTest, TheGroundsPatchesTileItOnceWithoutSeams) {
    Make("world_highway");
    struct Ground {
        float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f, area = 0.f;
        std::map<std::pair<long, long>, Vec4> colours;
        int patches = 0, seams = 0;
    };
    std::map<std::string, Ground> grounds;
    for (MeshFilter* mf : FindObjectsOfType<MeshFilter>()) {
        GameObject* go = mf->gameObject();
        if (go->name != "Road" && go->name != "Verge") continue;
        const Vec3 at = go->transform().position();
        Ground& g = grounds[go->name + (at.x < 0.f ? "-left" : at.x > 0.f ? "-right" : "")];
        const Mesh& m = *mf->sharedMesh();
        ASSERT_EQ(m.colors().size(), m.vertices().size());
        const Bounds& b = m.bounds();
        g.minX = std::min(g.minX, at.x + b.center.x - b.extents.x);
        g.maxX = std::max(g.maxX, at.x + b.center.x + b.extents.x);
        g.minZ = std::min(g.minZ, at.z + b.center.z - b.extents.z);
        g.maxZ = std::max(g.maxZ, at.z + b.center.z + b.extents.z);
        g.area += 4.f * b.extents.x * b.extents.z;
        ++g.patches;
        for (size_t i = 0; i < m.vertices().size(); ++i) {
            const Vec3 w = at + m.vertices()[i];
            const auto key = std::make_pair(std::lround(w.x * 100.f), std::lround(w.z * 100.f));
            auto [it, fresh] = g.colours.try_emplace(key, m.colors()[i]);
            if (fresh) continue;
            ++g.seams;
            EXPECT_EQ(it->second, m.colors()[i]) << go->name << " at " << w.x << "," << w.z;
        }
    }
    ASSERT_EQ(grounds.size(), 3u);  // the road, and a verge each side
    for (const auto& [name, g] : grounds) {
        SCOPED_TRACE(name);
        EXPECT_GT(g.patches, 1);
        EXPECT_GT(g.seams, 0);
        EXPECT_NEAR(g.area, (g.maxX - g.minX) * (g.maxZ - g.minZ), 1e-3f * g.area);
        EXPECT_NEAR(g.maxZ - g.minZ, road::kLength, 0.01f);
    }
    EXPECT_NEAR(grounds["Verge-left"].maxX, -road::kHalfWidth, 0.01f);
    EXPECT_NEAR(grounds["Verge-right"].minX, road::kHalfWidth, 0.01f);
}

// The real wiring on the highway: the car waits on the road, drives on the touch, traffic rides
// ahead of it, and driving into a civilian is the car's first crash.
TEST_F(TemplatesTest, ADriveOnTheHighwayEndsInACrash) {
    Make("world_highway");
    GameObject* follower = GameObject::Create("Follower");
    GameObject* car = BuildPlayerCar(&follower->transform());
    Instantiate(*TemplateRegistry::Find("car_sedan"), car->transform().GetChild(0));
    GameObject* traffic = Make("traffic_manager");
    traffic->GetComponent<RoadFollower>()->target = car;
    auto* player = car->GetComponent<PlayerCarController>();
    auto* deformation = car->GetComponent<MeshDeformerController>();
    Frames(60);
    EXPECT_TRUE(player->isStop);
    EXPECT_TRUE(player->IsOnGround());
    EXPECT_NEAR(car->transform().position().y, 0.f, 0.1f);
    EXPECT_FALSE(TrafficManager::civilianList.empty());
    for (Transform* c : TrafficManager::civilianList) EXPECT_GT(c->position().z, 40.f);  // ahead, in view

    // A civilian parked in the car's lane, a little ahead.
    auto* blocker = TrafficManager::instance->civilianPool.Get();
    blocker->transform().SetPosition(Vec3(0.f, 0.f, 40.f));
    blocker->GetComponent<CivilianCarController>()->maxSpeed = 0.f;
    blocker->GetComponent<CivilianCarController>()->currentSpeed = 0.f;
    CarActions::isTouchingScreen = true;
    InputSystem::Get().SetControlValue("<Gamepad>/leftStick", Vec2(0.5f, 0.f));  // the stick's control
    Frames(1);
    EXPECT_FLOAT_EQ(player->HorizontalInput(), 0.5f);
    InputSystem::Get().SetControlValue("<Gamepad>/leftStick", Vec2(0.f));
    ASSERT_TRUE(FramesUntil([&] { return deformation->IsDeformed(); }, 600));
    EXPECT_FALSE(deformation->IsCrashedToSnowman());
    EXPECT_GT(player->CurrentSpeed(), 5.f);
    // The follower takes the car's station before each physics step moves the car.
    EXPECT_NEAR(follower->transform().position().z, car->transform().position().z, player->CurrentSpeed() * 0.02f + 0.05f);
}

}  // namespace
}  // namespace pileup::cartraffic
