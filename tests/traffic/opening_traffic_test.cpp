// The traffic standing on the road when a scene opens: where it stands, how much of it there
// is for the traffic ratio, and that it waits for the first touch.
#include "CarTrafficFixtures.h"
#include "car/CarActions.h"
#include "traffic/OpeningTraffic.h"

namespace pileup::cartraffic {
namespace {

class OpeningTrafficTest : public CarTrafficTest {
protected:
    TrafficAssets assets;
    TrafficSetup setup;
    void SetUp() override {
        CarTrafficTest::SetUp();
        MakeGround(-50.f, 1500.f, 100.f);
        setup.spawners = {{Vec3(0.f, 0.f, 1200.f)}};  // out of the way: only the opening near the start
    }
    void TearDown() override {
        CarActions::isTouchingScreen = false;
        TrafficManager::civilianList.clear();
        CarTrafficTest::TearDown();
    }
    OpeningTraffic* MakeOpening(std::vector<Vec3> placements, float fullAt = 10.f) {
        GameObject* go = GameObject::Create("OpeningTraffic");
        auto* o = go->AddComponent<OpeningTraffic>();
        o->placements = std::move(placements);
        o->fullAtTrafficRatio = fullAt;
        o->mask = LayerBit(0) | LayerBit(kCivilianLayer) | LayerBit(kWreckedLayer) | LayerBit(kPlayerLayer);
        return o;
    }
    static int OpeningCars() {
        int n = 0;
        for (Transform* t : TrafficManager::civilianList) n += t->position().z < 1000.f;
        return n;
    }
};

// Each spot gets a car facing along the road, except one an obstacle stands on; they stand
// still through the wait and drive off at the first touch.
TEST_F(OpeningTrafficTest, CarsStandOnTheirSpotsUntilTheFirstTouch) {
    MakeTrafficManager(assets, setup);
    GameObject* snowman = GameObject::Create("Snowman");  // on the default layer, as on the road
    snowman->transform().SetPosition(Vec3(6.f, 1.f, 60.f));
    AddBox(snowman, Vec3(1.5f));
    OpeningTraffic* o = MakeOpening({{-2.f, 0.05f, 40.f}, {2.f, 0.05f, 43.f}, {-2.f, 0.05f, 49.f}, {6.f, 0.05f, 62.f}});
    Frames(2);
    ASSERT_EQ(OpeningCars(), 3) << "the spot by the snowman stays empty";
    EXPECT_EQ(o->Held().size(), 3u);
    std::vector<Transform*> cars;
    std::vector<Vec3> start;
    for (Transform* t : TrafficManager::civilianList)
        if (t->position().z < 1000.f) cars.push_back(t), start.push_back(t->position());
    Frames(120);
    for (size_t i = 0; i < cars.size(); ++i) {
        Transform* t = cars[i];
        EXPECT_NEAR(t->position().z, start[i].z, 0.05f) << i;
        EXPECT_NEAR(glm::dot(t->forward(), Vec3(0.f, 0.f, 1.f)), 1.f, 1e-4f);
        EXPECT_EQ(t->gameObject()->layer(), kCivilianLayer) << "no crash while standing";
    }
    CarActions::isTouchingScreen = true;
    Frames(60);
    EXPECT_TRUE(o->Held().empty());
    for (size_t i = 0; i < cars.size(); ++i) {
        Transform* t = cars[i];
        EXPECT_NEAR(t->position().z - start[i].z, 10.f, 0.5f) << "a second at 10 units/s";
    }
}

// How much of the opening is filled follows the traffic ratio (level 1 + stat 1 = 2 here).
TEST_F(OpeningTrafficTest, SparserTrafficFillsFewerSpots) {
    struct Row {
        float fullAt;
        int lo, hi;
    };
    for (Row r : {Row{2.f, 60, 60}, Row{3.f, 60, 60}, Row{1.f, 20, 40}, Row{0.5f, 7, 23}}) {
        SCOPED_TRACE(r.fullAt);
        MakeTrafficManager(assets, setup);
        std::vector<Vec3> spots;
        for (int i = 0; i < 60; ++i)
            spots.push_back(Vec3(-6.f + 4.f * static_cast<float>(i % 4), 0.05f, 30.f + 10.f * static_cast<float>(i / 4)));
        MakeOpening(spots, r.fullAt);
        Frames(2);
        EXPECT_GE(OpeningCars(), r.lo);
        EXPECT_LE(OpeningCars(), r.hi);
        Engine::Get().ResetForTests();
        TrafficManager::civilianList.clear();
        MakeGround(-50.f, 1500.f, 100.f);
    }
}

// A level without traffic has no opening traffic either.
TEST_F(OpeningTrafficTest, ALevelWithoutTrafficOpensEmpty) {
    setup.trafficExists = false;
    MakeTrafficManager(assets, setup);
    MakeOpening({{-2.f, 0.05f, 40.f}, {2.f, 0.05f, 43.f}});
    Frames(2);
    EXPECT_TRUE(TrafficManager::civilianList.empty());
}

}  // namespace
}  // namespace pileup::cartraffic
