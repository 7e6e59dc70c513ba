/*
 * Checks civilian cars in three respects: how they drive, which body they get, and how the list of
 * bodies is loaded. The driving tests spawn one car and compare its rigid body's velocity with the
 * car's heading and top speed. The body tests build cars through a traffic manager's pool and make
 * sure a body stays with its car when the car is returned and taken again. The loading tests write
 * small JSON files and expect a bad one to raise a ContentError and leave the database as it was,
 * since the names in a list must match templates registered beforehand.
 */
#include <filesystem>
#include <fstream>
#include <set>

#include <unistd.h>

#include "CarTrafficFixtures.h"
#include "platform/core/Content.h"
#include "platform/core/TemplateRegistry.h"
#include "traffic/CustomizeCivilian.h"

namespace pileup::cartraffic {
namespace {

// Spawn puts the car in the air with nothing under it, so contacts can't disturb the velocity and
// the driving tests can use tight tolerances.
class CivilianTest : public CarTrafficTest {
protected:
    // A civilian on a spawn point with the given yaw, floating (no gravity, nothing to touch).
    CivilianCarController* Spawn(float yaw, float maxSpeed = 12.f) {
        GameObject* car = BuildTestCivilian(maxSpeed, false);
        car->transform().SetPositionAndRotation(Vec3(0.f, 5.f, 0.f), math::Euler(0.f, yaw, 0.f));
        return car->GetComponent<CivilianCarController>();
    }
};

TEST_F(CivilianTest, DrivesAtItsTopSpeedAlongItsForwardFromTheFirstStep) {
    struct Row {
        float yaw;
        Vec3 velocity;
    };
    // Yaw 0 faces +z, and a positive yaw turns towards +x, so at 90 degrees the full speed of 12
    // lies on x and nothing is left on z.
    for (Row r : {Row{0.f, Vec3(0.f, 0.f, 12.f)}, Row{90.f, Vec3(12.f, 0.f, 0.f)}, Row{-90.f, Vec3(-12.f, 0.f, 0.f)}}) {
        CivilianCarController* c = Spawn(r.yaw);
        Rigidbody* body = c->GetComponent<Rigidbody>();
        EXPECT_FLOAT_EQ(c->CurrentSpeed(), 12.f);  // set when enabled
        // A frame need not contain a physics step, so the test waits for the step count to move
        // before it reads the velocity.
        const int64_t steps = Time::fixedStepCount();
        ASSERT_TRUE(FramesUntil([&] { return Time::fixedStepCount() > steps; }, 5));
        EXPECT_NEAR(body->velocity().x, r.velocity.x, 1e-4f) << r.yaw;
        EXPECT_NEAR(body->velocity().z, r.velocity.z, 1e-4f) << r.yaw;
        EXPECT_NEAR(glm::length(c->verticalMovement - r.velocity), 0.f, 1e-4f) << r.yaw;
        Destroy(c->gameObject());
        // Lets the destroyed car go before the next row spawns one at the same position.
        Frames(1);
    }
}

TEST_F(CivilianTest, OnTheRoadItHoldsItsLaneAndSpeed) {
    MakeGround();
    GameObject* car = BuildTestCivilian(12.f);
    Frames(120);
    Rigidbody* body = car->GetComponent<Rigidbody>();
    // The tolerance is wider than in the floating test because the car now rests on the ground,
    // and contacts disturb the speed a little.
    EXPECT_NEAR(body->velocity().z, 12.f, 0.05f);
    EXPECT_NEAR(body->velocity().x, 0.f, 0.05f);
    EXPECT_NEAR(car->transform().position().x, 0.f, 0.05f);
    EXPECT_NEAR(car->transform().position().y, 0.f, 0.1f);
}

TEST_F(CivilianTest, AnExplodedCarStopsDrivingItself) {
    CivilianCarController* c = Spawn(0.f);
    Frames(3);
    Rigidbody* body = c->GetComponent<Rigidbody>();
    c->isExploded = true;
    // A sideways push with no forward part. If the car still drove itself, z would return to 12
    // within the ten frames; instead the push on x is left as it is.
    body->SetVelocity(Vec3(1.f, 0.f, 0.f));
    Frames(10);
    EXPECT_NEAR(body->velocity().z, 0.f, 1e-4f);
    EXPECT_NEAR(body->velocity().x, 1.f, 1e-4f);
}

// Bodies named after their template, so a test can tell them apart.
Template NamedBody(const std::string& name) {
    // The name is captured by value, because the template is used long after the parameter is
    // gone.
    return Template{name, [name] { return GameObject::Create(name); }};
}

TEST_F(CivilianTest, BodiesAreRandomPerCarAndKeptThroughThePool) {
    CarDatabase db;
    db.cars = {NamedBody("Sedan"), NamedBody("Van"), NamedBody("Truck")};
    TrafficAssets assets;
    TrafficSetup setup;
    // The maker holds the local database by reference, so db is declared before the manager and
    // has to outlive every car the pool builds.
    setup.civilian = Template{"civilian", [&db] {
                                  World::Get().BeginBatch();
                                  GameObject* root = BuildTestCivilian(10.f, false);
                                  GameObject* mount = GameObject::Create("CarVisualParent", &root->transform());
                                  mount->transform().SetLocalPosition(Vec3(0.f, 0.3f, 0.f));
                                  auto* c = root->AddComponent<CustomizeCivilian>();
                                  c->civilianCarDatabase = &db;
                                  c->carVisualParent = &mount->transform();
                                  World::Get().EndBatch();
                                  return root;
                              }};
    // Without spawners nothing but this test takes cars from the pool, which keeps the counts
    // below exact.
    setup.spawners = {};
    TrafficManager* tm = MakeTrafficManager(assets, setup);
    std::vector<CivilianCarController*> cars;
    std::set<std::string> names;
    for (int i = 0; i < 12; ++i) cars.push_back(tm->civilianPool.Get());
    // The mount is the second child of the car, after one that BuildTestCivilian has already made,
    // and the body is the only child of the mount.
    auto bodyOf = [](CivilianCarController* c) { return c->transform().GetChild(1)->GetChild(0)->gameObject(); };
    for (auto* c : cars) {
        ASSERT_EQ(c->transform().GetChild(1)->childCount(), 1);
        names.insert(bodyOf(c)->name);
    }
    // If the three bodies are equally likely, the chance that all 12 cars get the same one is 3 /
    // 3^12, or 1 in 177147.
    EXPECT_GE(names.size(), 2u);
    GameObject* before = bodyOf(cars[4]);
    for (auto* c : cars) tm->civilianPool.Release(c);
    // The pool hands out the last returned first; every car keeps the one body it was built with.
    for (int i = 0; i < 12; ++i) {
        auto* c = tm->civilianPool.Get();
        // Taking a car out again must not add a second body to the mount.
        EXPECT_EQ(c->transform().GetChild(1)->childCount(), 1);
    }
    EXPECT_EQ(bodyOf(cars[4]), before);
    // Twelve cars returned and twelve taken: the second round built no new ones.
    EXPECT_EQ(tm->civilianPool.CountAll(), 12);
}

class CivilianContentTest : public CarTrafficTest {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        CarTrafficTest::SetUp();
        // The process id is in the folder name, so test processes running side by side don't
        // overwrite or delete each other's files.
        dir = std::filesystem::temp_directory_path() / ("pileup_civilians_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // Only these two names are known to the registry, which is what makes "body_zz" in the bad
        // lists an unknown body.
        TemplateRegistry::Register(NamedBody("body_a"));
        TemplateRegistry::Register(NamedBody("body_b"));
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        CarTrafficTest::TearDown();
    }
    std::string Write(const std::string& text) {
        auto p = dir / "civilian_cars.json";
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the path is returned. Each call replaces the previous file.
        std::ofstream(p) << text;
        return p.string();
    }
};

TEST_F(CivilianContentTest, BadListsFailNamingTheFileTheFieldAndTheValue) {
    struct Row {
        // The error text has to contain the file's path, the field at fault and the offending
        // value. For lists the field carries a zero-based index, so a bad second entry is
        // 'cars[1]'.
        std::string json, field, value;
    };
    const Row rows[] = {
        {R"({})", "'cars'", "(missing)"},
        {R"({"cars": "body_a"})", "'cars'", "\"body_a\""},
        {R"({"cars": []})", "'cars'", "[]"},
        {R"({"cars": ["body_a", 7]})", "'cars[1]'", "7"},
        {R"({"cars": ["body_a", "body_zz"]})", "'cars[1]'", "body_zz"},
        {R"({"cars": [)", "not valid JSON", ""},
    };
    for (const Row& r : rows) {
        CarDatabase db;
        // A marker entry: if a failed load cleared or extended the list, the checks after the
        // catch would notice.
        db.cars = {NamedBody("kept")};
        const std::string path = Write(r.json);
        try {
            db.LoadDesignerData(path);
            // Reached only when the load did not throw, which is a failure for each of these rows.
            ADD_FAILURE() << "accepted " << r.json;
        } catch (const ContentError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(path), std::string::npos) << what;
            EXPECT_NE(what.find(r.field), std::string::npos) << what;
            EXPECT_NE(what.find(r.value), std::string::npos) << what;
        }
        // Nothing of a bad file is taken.
        ASSERT_EQ(db.cars.size(), 1u);
        EXPECT_EQ(db.cars[0].name, "kept");
    }
    CarDatabase db;
    // The bodies are listed against the order they were registered in, which shows that the file's
    // order is the one kept.
    db.LoadDesignerData(Write(R"({"cars": ["body_b", "body_a"]})"));
    ASSERT_EQ(db.cars.size(), 2u);
    EXPECT_EQ(db.cars[0].name, "body_b");
}

TEST_F(CivilianContentTest, ACivilianWithAnEmptyListKeepsNoBodyAndSaysSo) {
    CarDatabase db;
    World::Get().BeginBatch();
    GameObject* root = GameObject::Create("Civilian");
    auto* c = root->AddComponent<CustomizeCivilian>();
    c->civilianCarDatabase = &db;
    // The body is chosen by the time the batch ends, so the missing child and the error line can
    // be checked without running a frame.
    World::Get().EndBatch();
    EXPECT_EQ(root->transform().childCount(), 0);
    EXPECT_TRUE(Log::Contains("civilian car list is empty", LogLevel::Error));
}

}  // namespace
}  // namespace pileup::cartraffic
