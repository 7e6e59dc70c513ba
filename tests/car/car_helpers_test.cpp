/*
 * Checks three small vehicle helpers: wheels that roll with the car's speed, an object that stays
 * upright under a turning parent, and a parked vehicle that enters the traffic manager's shared
 * list. Each test builds its objects and runs a frame before judging them, because the link to the
 * car and the listing are made by then, not on creation.
 */
#include "CarTrafficFixtures.h"
#include "car/CarWheelController.h"
#include "car/RotationFixer.h"
#include "traffic/IdleVehicleController.h"

namespace pileup::cartraffic {
namespace {

class CarHelpersTest : public CarTrafficTest {};

TEST_F(CarHelpersTest, WheelsTurnAHundredDegreesPerSecondPerUnitOfSpeed) {
    struct Row {
        float speed, degrees;
    };
    // Standing, forward and reverse: 0.5 x 100 gives 50 degrees over the second, and a negative
    // speed rolls the wheels backwards.
    for (Row r : {Row{0.f, 0.f}, Row{0.5f, 50.f}, Row{-0.5f, -50.f}}) {
        World::Get().BeginBatch();
        GameObject* root = GameObject::Create("Car");
        auto* car = root->AddComponent<CivilianCarController>();
        GameObject* model = GameObject::Create("Model", &root->transform());
        // Placed on a child of the car, so the component has to find the controller further up the
        // hierarchy.
        auto* wheels = model->AddComponent<CarWheelController>();
        Transform* front = &GameObject::Create("Front", &model->transform())->transform();
        Transform* rear = &GameObject::Create("Rear", &model->transform())->transform();
        wheels->_frontWheelTransforms = {front};
        wheels->_rearWheelTransforms = {rear};
        World::Get().EndBatch();
        Frames(1);  // first frame: the wheels find the car above them
        EXPECT_EQ(wheels->carController.get(), car);
        car->currentSpeed = r.speed;
        // Taken after the linking frame and before any frame at the new speed, so only the timed
        // second is measured.
        const Quat before = front->localRotation();
        const uint64_t revision = front->revision();
        RunGameSeconds(1.0);
        // A standing car leaves its wheels untouched: nothing below them has to follow.
        EXPECT_EQ(front->revision() == revision, r.speed == 0.f) << r.speed;
        // Multiplying on the right turns about the wheel's own x axis. At 50 degrees per second a
        // frame is about 0.83 degrees, inside the 1 degree allowed below.
        const Quat expected = before * math::AngleAxis(r.degrees, Vec3(1.f, 0.f, 0.f));
        // Within one frame of wheel travel either side of a second.
        EXPECT_LT(math::Angle(front->localRotation(), expected), std::abs(r.degrees) / 50.f + 1e-3f) << r.speed;
        EXPECT_LT(math::Angle(rear->localRotation(), front->localRotation()), 1e-3f) << r.speed;
        Destroy(root);
        Frames(1);
    }
}

TEST_F(CarHelpersTest, RotationFixerKeepsItsObjectUnrotatedUnderATurningParent) {
    GameObject* parent = GameObject::Create("Parent");
    GameObject* child = GameObject::Create("Label", &parent->transform());
    child->AddComponent<RotationFixer>();
    parent->transform().SetRotation(math::Euler(10.f, 45.f, 30.f));
    Frames(1);
    EXPECT_LT(math::Angle(child->transform().rotation(), math::Identity()), 1e-3f);
    // Turning the parent again shows that the rotation is corrected repeatedly, not just once.
    parent->transform().Rotate(Vec3(0.f, 90.f, 0.f));
    Frames(1);
    EXPECT_LT(math::Angle(child->transform().rotation(), math::Identity()), 1e-3f);
}

TEST_F(CarHelpersTest, AnIdleVehiclePlacedInTheLevelIsListedAsACivilian) {
    GameObject* parked = GameObject::Create("Parked");
    parked->AddComponent<IdleVehicleController>();
    EXPECT_TRUE(TrafficManager::civilianList.empty());
    Frames(1);
    ASSERT_EQ(TrafficManager::civilianList.size(), 1u);
    EXPECT_EQ(TrafficManager::civilianList[0].get(), &parked->transform());
    // A destroyed car reads as absent rather than dangling.
    Destroy(parked);
    Frames(1);
    // The entry stays in the list and reads as null, so code walking the list has to check each
    // one.
    EXPECT_EQ(TrafficManager::civilianList[0].get(), nullptr);
}

}  // namespace
}  // namespace pileup::cartraffic
