#include <cmath>

#include "CarTrafficFixtures.h"
#include "car/CollectablesActions.h"
#include "platform/core/Log.h"
#include "platform/gfx/ParticleSystem.h"

namespace pileup::cartraffic {
namespace {

class PlayerCarTest : public CarTrafficTest {
protected:
    PlayerCar p;
    void Build(Vec3 at = Vec3(0.f)) {
        MakeGround();
        MakePlayerCar(p, at);
    }
};

TEST_F(PlayerCarTest, WaitsForTheFirstTouchThenDrivesAndOnlyCoastsAfterwards) {
    Build();
    Frames(60);
    EXPECT_TRUE(p.car->isStop);
    EXPECT_EQ(p.car->CurrentSpeed(), 0.f);
    EXPECT_NEAR(p.root->transform().position().z, 0.f, 1e-3f);

    CarActions::isTouchingScreen = true;
    Frames(1);
    EXPECT_FALSE(p.car->isStop);
    Frames(60);
    EXPECT_GT(p.car->CurrentSpeed(), 5.f);
    EXPECT_GT(p.root->transform().position().z, 2.f);

    // Lifting the finger coasts to a halt; the car never waits again.
    CarActions::isTouchingScreen = false;
    float lowest = 1e9f;
    for (int i = 0; i < 300; ++i) {
        Frames(1);
        lowest = std::min(lowest, p.body->velocity().z);
        EXPECT_FALSE(p.car->isStop);
    }
    // The last braking step may dip below zero by at most one step of deceleration; the next
    // step finds z at or below minSpeed and zeroes it.
    EXPECT_GE(lowest, -10.f * 0.02f - 1e-4f);
    EXPECT_EQ(p.body->velocity().z, 0.f);
    EXPECT_EQ(p.car->verticalInput, 0.f);
}

TEST_F(PlayerCarTest, ThrottleStopsAddingSpeedAtTheTopSpeedWithoutClampingIt) {
    Build();
    CarActions::isTouchingScreen = true;
    float highest = 0.f;
    for (int i = 0; i < 240; ++i) {
        Frames(1);
        highest = std::max(highest, p.body->velocity().z);
    }
    // One physics step of acceleration past the top speed at most.
    EXPECT_GT(highest, 19.f);
    EXPECT_LE(highest, 20.f + 20.f * 0.02f + 1e-3f);

    // A top speed lowered under the car's speed does not pull it down while the finger is held.
    p.body->SetVelocity(Vec3(0.f, 0.f, 20.f));
    p.car->maxSpeed = 10.f;
    Frames(30);
    EXPECT_GT(p.body->velocity().z, 15.f);
}

TEST_F(PlayerCarTest, SteeringIsIgnoredPastALimitButInputTowardTheCentreIsKept) {
    Build(Vec3(8.f, 0.f, 0.f));
    CarActions::isTouchingScreen = true;
    p.Steer(1.f);
    p.car->currentSteering = 0.5f;
    Frames(1);
    EXPECT_EQ(p.car->HorizontalInput(), 0.f);
    // The lateral speed decays at the smoothing rate: x (1 - 0.02 x 15) per step.
    const float before = p.car->currentSteering;
    const int64_t steps = Time::fixedStepCount();
    Frames(1);
    const int64_t n = Time::fixedStepCount() - steps;
    ASSERT_GE(n, 1);
    EXPECT_NEAR(p.car->currentSteering, before * std::pow(0.7f, static_cast<float>(n)), 1e-5f);

    p.Steer(-0.6f);
    Frames(1);
    EXPECT_FLOAT_EQ(p.car->HorizontalInput(), -0.6f);
    Frames(120);
    EXPECT_NEAR(p.car->currentSteering, -0.3f, 1e-4f);  // -0.6 x horizontalMovementSpeed 0.5
    EXPECT_LT(p.root->transform().position().x, 8.f);
}

TEST_F(PlayerCarTest, SteeringRightRollsTheBodyToNegativeZAndYawsTheCar) {
    Build();
    CarActions::isTouchingScreen = true;
    p.Steer(1.f);
    Frames(600);
    EXPECT_NEAR(p.car->tiltCurrentRotation, -5.f, 0.05f);
    EXPECT_NEAR(p.car->noseCurrentRotation, 5.f, 0.05f);
    EXPECT_NEAR(p.carBody->localEulerAngles().z, 355.f, 0.1f);
    EXPECT_NEAR(p.root->transform().localEulerAngles().y, 5.f, 0.1f);
    // Holding the throttle lifts the nose in steps of raiseTime up to raiseAmount.
    EXPECT_FLOAT_EQ(p.car->currentRaiseAmount, 5.f);
    EXPECT_NEAR(p.carBody->localEulerAngles().x, 355.f, 0.1f);
    CarActions::isTouchingScreen = false;
    Frames(30);
    EXPECT_FLOAT_EQ(p.car->currentRaiseAmount, 0.f);
}

TEST_F(PlayerCarTest, LeavingTheGroundIsFinalAndMakesTheGroundDeformableOnce) {
    // The road ends at z = 10; a second stretch lies lower, further on.
    GameObject* road = GameObject::Create("Road");
    road->SetLayer(kGroundLayer);
    road->transform().SetPosition(Vec3(0.f, -0.5f, -20.f));
    AddBox(road, Vec3(40.f, 1.f, 60.f));
    GameObject* landing = GameObject::Create("Landing");
    landing->SetLayer(kGroundLayer);
    landing->transform().SetPosition(Vec3(0.f, -3.5f, 80.f));
    AddBox(landing, Vec3(40.f, 1.f, 120.f));
    MakePlayerCar(p);
    // Another car's deformation controller, which the take-off must leave alone.
    auto* other = GameObject::Create("OtherCar")->AddComponent<MeshDeformerController>();
    other->deformLayers = LayerBit(kCivilianLayer);
    CarActions::isTouchingScreen = true;
    ASSERT_TRUE(FramesUntil([&] { return !p.car->IsOnGround(); }, 600));
    EXPECT_GT(p.root->transform().position().z, 10.f);
    Frames(1);
    EXPECT_TRUE(p.car->isGroundLayerAdd);
    EXPECT_TRUE(LayerInMask(kGroundLayer, p.deformer->deformLayers));
    EXPECT_TRUE(LayerInMask(kCivilianLayer, p.deformer->deformLayers));
    EXPECT_EQ(other->deformLayers, LayerBit(kCivilianLayer));
    EXPECT_EQ(p.car->verticalInput, 0.f);
    // Landed and held still: no throttle ever again, and the body is held level.
    ASSERT_TRUE(FramesUntil([&] { return p.root->transform().position().y < -2.5f; }, 600));
    const float speed = p.body->velocity().z;
    p.carBody->SetLocalEulerAngles(Vec3(10.f, 0.f, 10.f));
    Frames(120);
    EXPECT_FALSE(p.car->IsOnGround());
    EXPECT_LE(p.body->velocity().z, speed + 1e-3f);
    EXPECT_NEAR(math::Angle(p.carBody->localRotation(), math::Identity()), 0.f, 1e-3f);
}

TEST_F(PlayerCarTest, FollowerEasesOnlyItsLateralStation) {
    Build(Vec3(3.f, 0.f, 0.f));
    p.follower->SetPosition(Vec3(0.f, 7.f, -9.f));
    Frames(2);                                       // waiting: the follower still tracks the car
    EXPECT_FLOAT_EQ(p.follower->position().x, 4.f);  // followerSpeed 0 snaps to +limit
    EXPECT_NEAR(p.follower->position().z, p.root->transform().position().z, 1e-5f);
    EXPECT_NEAR(p.follower->position().y, p.root->transform().position().y, 1e-5f);

    // A fraction of e^(-speed x dt) per step: larger speeds trail more slowly.
    p.car->followerSpeed = 10.f;
    p.root->transform().SetPosition(Vec3(-1.f, 0.f, 0.f));  // inside the car limit: target 0
    const int64_t steps = Time::fixedStepCount();
    Frames(1);
    const int64_t n = Time::fixedStepCount() - steps;
    ASSERT_EQ(n, 1);
    EXPECT_NEAR(p.follower->position().x, 4.f - 4.f * std::exp(-0.2f), 1e-4f);
}

TEST_F(PlayerCarTest, IsStopAtBodySpeedOfAtMostHalfAUnit) {
    Build();
    Frames(1);
    struct Row {
        Vec3 v;
        bool stopped;
    };
    for (Row r : {Row{Vec3(0.f, 0.f, 0.5f), true}, Row{Vec3(0.f, -0.5f, 0.f), true}, Row{Vec3(0.f, 0.f, 0.5001f), false},
                  Row{Vec3(0.4f, 0.f, 0.2f), true}, Row{Vec3(0.4f, 0.2f, 0.4f), false}}) {
        p.body->SetVelocity(r.v);
        EXPECT_EQ(p.car->IsStop(), r.stopped) << r.v.x << "," << r.v.y << "," << r.v.z;
    }
    p.car->myBody = nullptr;
    EXPECT_TRUE(p.car->IsStop());
}

TEST_F(PlayerCarTest, OnceItsControlIsOffTheCarIsAWreckThatSleepsSoonAndReadsAsStopped) {
    Build();
    Frames(45);  // at rest on the ground for 0.75 s: awake still, as any body for 2 s
    EXPECT_FALSE(p.body->IsSleeping());
    EXPECT_EQ(p.body->sleepDelay(), Rigidbody::kDefaultSleepDelay);
    p.car->DisablePlayerController();
    EXPECT_EQ(p.body->sleepDelay(), CarController::kWreckSleepDelay);
    Frames(3);  // the rest it has had counts
    EXPECT_TRUE(p.body->IsSleeping());
    EXPECT_TRUE(p.car->IsStop());
    EXPECT_EQ(p.body->velocity(), Vec3(0.f));
}

// Speed boosts: two +10/+10 boosts of 10 s, the second 3 s after the first.
TEST_F(PlayerCarTest, SpeedBoostsStack) {
    GameObject* go = GameObject::Create("Car");
    auto* car = go->AddComponent<PlayerCarController>();
    auto& particle = *GameObject::Create("SpeedUp", &go->transform())->AddComponent<ParticleSystem>();
    particle.settings.looping = true;
    car->speedUpParticle = &particle;
    car->maxSpeed = 30.f;
    car->acceleration = 15.f;
    Frames(1);
    const double t0 = Time::timeAsDouble();
    CollectablesActions::OnSpeedBoostCollect.Raise(10.f, 10.f, 10.f);
    struct Row {
        double at;
        float maxSpeed, acceleration, raiseAmount;
        int counter;
        bool particle;
        int finishes;
    };
    const Row rows[] = {
        {1.0, 40.f, 25.f, 10.f, 1, true, 0},  {4.0, 50.f, 35.f, 10.f, 2, true, 0},  {9.9, 50.f, 35.f, 10.f, 2, true, 0},
        {10.1, 40.f, 25.f, 10.f, 1, true, 1}, {12.9, 40.f, 25.f, 10.f, 1, true, 1}, {13.1, 30.f, 15.f, 5.f, 0, false, 2},
    };
    bool second = false;
    for (const Row& r : rows) {
        while (Time::timeAsDouble() - t0 < r.at) {
            if (!second && Time::timeAsDouble() - t0 >= 3.0) {
                CollectablesActions::OnSpeedBoostCollect.Raise(10.f, 10.f, 10.f);
                second = true;
            }
            Frames(1);
        }
        EXPECT_FLOAT_EQ(car->MaxSpeed(), r.maxSpeed) << r.at;
        EXPECT_FLOAT_EQ(car->acceleration, r.acceleration) << r.at;
        EXPECT_FLOAT_EQ(car->raiseAmount, r.raiseAmount) << r.at;
        EXPECT_EQ(car->speedUpCounter, r.counter) << r.at;
        EXPECT_EQ(particle.isEmitting(), r.particle) << r.at;
        EXPECT_EQ(Log::Count("Finish"), r.finishes) << r.at;
    }
}

TEST_F(PlayerCarTest, BoostsRunOnGameTimeAndOutliveTheDisabledControl) {
    GameObject* go = GameObject::Create("Car");
    auto* car = go->AddComponent<PlayerCarController>();
    car->maxSpeed = 30.f;
    Frames(1);
    Time::SetTimeScale(0.5f);
    car->IncreaseSpeed(5.f, 0.f, 2.f);
    RealSeconds(3.9);  // 1.95 s of game time
    EXPECT_FLOAT_EQ(car->MaxSpeed(), 35.f);
    car->DisablePlayerController();
    // Disabled: a new pick-up is lost, the running boost still ends and restores the car.
    CollectablesActions::OnSpeedBoostCollect.Raise(10.f, 10.f, 10.f);
    EXPECT_FLOAT_EQ(car->MaxSpeed(), 35.f);
    RealSeconds(0.3);
    EXPECT_FLOAT_EQ(car->MaxSpeed(), 30.f);
    EXPECT_EQ(car->speedUpCounter, 0);
    EXPECT_FLOAT_EQ(car->raiseAmount, 5.f);
}

}  // namespace
}  // namespace pileup::cartraffic
