#include <cmath>
#include <limits>

#include "PhysicsFixture.h"
#include "platform/core/Log.h"

namespace pileup {
namespace {

class BodiesTest : public testing::PhysicsTest {
protected:
    // Steps until `rb` sleeps, at most `limit`; returns the steps taken, or -1.
    static int StepsUntilAsleep(Rigidbody* rb, int limit) {
        for (int i = 1; i <= limit; ++i) {
            Steps(1);
            if (rb->IsSleeping()) return i;
        }
        return -1;
    }
};

TEST_F(BodiesTest, ForceModesScaleByMassAndTime) {
    struct Case {
        ForceMode mode;
        float expectBefore;  // velocity right after the call
        float expectAfter;   // after one physics step
    };
    // Mass 2, a push of 10 along x, steps of 0.02 s.
    for (const Case& c : {Case{ForceMode::Force, 0.f, 0.1f}, Case{ForceMode::Acceleration, 0.f, 0.2f},
                          Case{ForceMode::Impulse, 5.f, 5.f}, Case{ForceMode::VelocityChange, 10.f, 10.f}}) {
        Rigidbody* rb = BoxBody("b", Vec3(0.f), Vec3(1.f), false, 2.f);
        rb->AddForce(Vec3(10, 0, 0), c.mode);
        EXPECT_NEAR(rb->velocity().x, c.expectBefore, 1e-5f) << static_cast<int>(c.mode);
        Steps(1);
        EXPECT_NEAR(rb->velocity().x, c.expectAfter, 1e-5f) << static_cast<int>(c.mode);
        Steps(1);  // a continuous force lasts one step only
        EXPECT_NEAR(rb->velocity().x, c.expectAfter, 1e-5f) << static_cast<int>(c.mode);
        Destroy(rb->gameObject());
        Steps(1);
    }
}

TEST_F(BodiesTest, ExplosionPushesAwayWeakensLinearlyAndLifts) {
    // Unit-mass balls of radius 0.5; the blast at the origin, radius 5, impulse 10.
    struct Case {
        Vec3 pos;
        float upward;
        Vec3 expect;
    };
    const float lift = 10.f * 0.5f / std::sqrt(2.5f * 2.5f + 3.f * 3.f);
    for (const Case& c : {
             Case{Vec3(3, 0, 0), 0.f, Vec3(5, 0, 0)},              // surface 2.5 away: half strength
             Case{Vec3(0, 0, -2), 0.f, Vec3(0, 0, -7)},            // surface 1.5 away: 0.7
             Case{Vec3(5.4f, 0, 0), 0.f, Vec3(0.2f, 0, 0)},        // surface 4.9 away: almost nothing
             Case{Vec3(6, 0, 0), 0.f, Vec3(0.f)},                  // beyond the radius: nothing
             Case{Vec3(3, 0, 0), 3.f, Vec3(2.5f, 3.f, 0) * lift},  // centre lowered by 3: lifted
         }) {
        Rigidbody* rb = SphereBody("ball", c.pos, 0.5f);
        rb->AddExplosionForce(10.f, Vec3(0.f), 5.f, c.upward, ForceMode::Impulse);
        Vec3 v = rb->velocity();
        EXPECT_NEAR(v.x, c.expect.x, 0.05f) << c.pos.x << "," << c.pos.z << " up " << c.upward;
        EXPECT_NEAR(v.y, c.expect.y, 0.05f) << c.pos.x << "," << c.pos.z << " up " << c.upward;
        EXPECT_NEAR(v.z, c.expect.z, 0.05f) << c.pos.x << "," << c.pos.z << " up " << c.upward;
        Destroy(rb->gameObject());
        Steps(1);
    }
    // The default mode is a continuous force over the next step.
    Rigidbody* rb = SphereBody("ball", Vec3(3, 0, 0), 0.5f);
    rb->AddExplosionForce(10.f, Vec3(0.f), 5.f);
    EXPECT_EQ(rb->velocity(), Vec3(0.f));
    Steps(1);
    EXPECT_NEAR(rb->velocity().x, 5.f * 0.02f, 1e-4f);
}

TEST_F(BodiesTest, NonFiniteInputsNeverReachTheSimulation) {
    Ground();
    Rigidbody* rb = BoxBody("car", Vec3(0, 0.5f, 0));
    Steps(5);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    rb->SetVelocity(Vec3(nan, 0, 0));
    rb->SetVelocity(Vec3(0, inf, 0));
    rb->AddForce(Vec3(0, nan, 0), ForceMode::Impulse);
    rb->SetAngularVelocity(Vec3(nan));
    rb->AddExplosionForce(nan, Vec3(0.f), 5.f);
    rb->AddExplosionForce(10.f, Vec3(nan), 5.f);
    rb->AddExplosionForce(10.f, Vec3(0, 0.5f, 0), 0.f);  // zero radius
    rb->AddExplosionForce(10.f, Vec3(0, 0.5f, 0), 5.f);  // centred exactly on the body
    rb->MovePosition(Vec3(nan));
    rb->SetMass(nan);
    rb->GetComponent<BoxCollider>()->SetSize(Vec3(nan));
    EXPECT_FALSE(Physics::Raycast(Vec3(nan), Vec3(0, -1, 0)));
    EXPECT_FALSE(Physics::Raycast(Vec3(0, 5, 0), Vec3(0, -1, inf)));
    EXPECT_TRUE(Physics::OverlapSphere(Vec3(0.f), nan).empty());
    Steps(1);
    rb->transform().SetPosition(Vec3(inf, 0, 0));  // a bad move by code
    Steps(20);

    EXPECT_TRUE(math::IsFinite(rb->velocity()));
    EXPECT_TRUE(math::IsFinite(rb->angularVelocity()));
    rb->transform().SetPosition(Vec3(0, 0.5f, 0));
    Steps(20);
    EXPECT_NEAR(rb->position().y, 0.5f, 0.02f);
    EXPECT_NEAR(rb->position().x, 0.f, 1e-3f);
    EXPECT_TRUE(Physics::Raycast(Vec3(0, 5, 0), Vec3(0, -1, 0)));
    // Each kind is reported once, not once per call.
    EXPECT_EQ(Log::Count("ignored a non-finite velocity"), 1);
    EXPECT_EQ(Log::Count("radius of 0 or less"), 1);
    EXPECT_EQ(Log::Count("centred exactly on the body"), 1);
    EXPECT_EQ(Log::Count("query with a non-finite value"), 1);
    EXPECT_EQ(Log::Count("non-finite pose"), 1);
}

TEST_F(BodiesTest, TransformMovedByCodeTeleportsTheBodyKeepingItsVelocity) {
    Rigidbody* rb = BoxBody("car", Vec3(0, 5, 0), Vec3(1.f), false);
    rb->SetVelocity(Vec3(0, 0, 10));
    Steps(3);
    EXPECT_NEAR(rb->transform().position().z, 0.6f, 1e-4f);
    // A spawner puts the car on its spawn point, turned to face +x.
    rb->transform().SetPositionAndRotation(Vec3(50, 1, 0), math::Euler(0, 90, 0));
    EXPECT_EQ(rb->position(), Vec3(50, 1, 0));  // read before the step: the new pose
    Steps(1);
    EXPECT_NEAR(rb->position().x, 50.f, 1e-4f);
    EXPECT_NEAR(rb->position().z, 0.2f, 1e-4f);
    EXPECT_NEAR(rb->velocity().z, 10.f, 1e-4f);
    EXPECT_NEAR(rb->rotation().y, math::Euler(0, 90, 0).y, 1e-4f);
    EXPECT_FALSE(rb->transform().hasChanged);  // the write-back is not a move by code

    // A parent moved by code carries its body child along.
    GameObject* holder = GameObject::Create("holder");
    Rigidbody* child = BoxBody("child", Vec3(0, 0, 0), Vec3(1.f), false);
    child->transform().SetParent(&holder->transform());
    Steps(1);
    holder->transform().SetPosition(Vec3(-20, 0, 0));
    Steps(1);
    EXPECT_NEAR(child->position().x, -20.f, 1e-4f);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vec3(-20, 5, 0), Vec3(0, -1, 0), hit));
    EXPECT_EQ(hit.rigidbody, child);
}

TEST_F(BodiesTest, DetachedPartWithItsOwnBodyKeepsItsWorldPose) {
    Ground();
    GameObject* car = GameObject::Create("car");
    car->transform().SetPositionAndRotation(Vec3(5, 0.5f, 0), math::Euler(0, 90, 0));
    car->AddComponent<BoxCollider>()->SetSize(Vec3(2, 1, 4));
    GameObject* door = GameObject::Create("door", &car->transform());
    door->transform().SetLocalPosition(Vec3(0, 1, 2.6f));  // over the car's end
    door->AddComponent<BoxCollider>()->SetSize(Vec3(1, 1, 1));
    auto* carBody = car->AddComponent<Rigidbody>();
    Steps(20);
    const Vec3 before = door->transform().position();
    EXPECT_NEAR(before.x, 5.f + 2.6f, 0.02f);  // local +z turned to world +x
    EXPECT_NEAR(before.y, 1.5f, 0.02f);
    EXPECT_EQ(door->GetComponent<BoxCollider>()->attachedRigidbody(), carBody);

    // The split: a body for the part, then it leaves the car keeping its world position.
    auto* doorBody = door->AddComponent<Rigidbody>();
    door->transform().SetParent(nullptr);
    EXPECT_EQ(door->GetComponent<BoxCollider>()->attachedRigidbody(), doorBody);
    Steps(1);
    EXPECT_NEAR(glm::length(door->transform().position() - before), 0.f, 0.02f);
    EXPECT_EQ(PhysicsWorld::Get().bodyCount(), 2);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(before + Vec3(0, 3, 0), Vec3(0, -1, 0), hit));
    EXPECT_EQ(hit.rigidbody, doorBody);
    // It falls on its own now; the car stays where it was.
    Steps(60);
    EXPECT_LT(door->transform().position().y, before.y - 0.4f);
    EXPECT_NEAR(carBody->position().x, 5.f, 0.05f);
}

TEST_F(BodiesTest, CollidersAddedDisabledAndRemovedAtRunTimeReshapeTheWorld) {
    GameObject* floor = GameObject::Create("floor");
    floor->transform().SetPosition(Vec3(0, -0.5f, 0));
    Rigidbody* rb = BoxBody("box", Vec3(0, 0.5f, 0));
    Steps(10);
    EXPECT_LT(rb->position().y, 0.5f);  // nothing below yet: falling
    rb->transform().SetPosition(Vec3(0, 0.5f, 0));
    rb->SetVelocity(Vec3(0.f));
    auto* fc = floor->AddComponent<BoxCollider>();
    fc->SetSize(Vec3(20, 1, 20));
    Steps(30);
    EXPECT_NEAR(rb->position().y, 0.5f, 0.02f);

    // A collider added below the body's own lifts it onto the new, lower foot.
    GameObject* foot = GameObject::Create("foot", &rb->transform());
    foot->transform().SetLocalPosition(Vec3(0, -0.3f, 0));
    auto* footBox = foot->AddComponent<BoxCollider>();
    Steps(60);
    EXPECT_NEAR(rb->position().y, 0.8f, 0.05f);
    footBox->SetEnabled(false);
    Steps(60);
    EXPECT_NEAR(rb->position().y, 0.5f, 0.05f);
    footBox->SetEnabled(true);
    Steps(60);
    EXPECT_NEAR(rb->position().y, 0.8f, 0.05f);
    Destroy(footBox);
    Steps(60);
    EXPECT_NEAR(rb->position().y, 0.5f, 0.05f);

    // A body destroyed at run time leaves its collider static, where it was.
    Destroy(rb);
    Steps(2);
    EXPECT_EQ(PhysicsWorld::Get().bodyCount(), 0);
    Rigidbody* drop = BoxBody("drop", Vec3(0, 3, 0));
    Steps(80);
    EXPECT_NEAR(drop->position().y, 1.5f, 0.05f);  // rests on the old box
    // The floor switched off: everything falls.
    fc->SetEnabled(false);
    GameObject::Find("box")->SetActive(false);
    Steps(40);
    EXPECT_LT(drop->position().y, 0.f);
}

TEST_F(BodiesTest, KinematicBodiesFollowMovesAndPushDynamicOnes) {
    Rigidbody* pusher = BoxBody("pusher", Vec3(0, 0, 0), Vec3(1.f), false);
    pusher->SetIsKinematic(true);
    Rigidbody* ball = SphereBody("ball", Vec3(1.2f, 0, 0), 0.5f);
    for (int i = 1; i <= 20; ++i) {
        pusher->MovePosition(Vec3(0.1f * i, 0, 0));
        Steps(1);
    }
    EXPECT_NEAR(pusher->transform().position().x, 2.f, 1e-4f);
    EXPECT_GT(ball->position().x, 2.4f);
    EXPECT_GT(ball->velocity().x, 1.f);
}

TEST_F(BodiesTest, SleepAndGravity) {
    Ground();
    Rigidbody* rb = BoxBody("box", Vec3(0, 3, 0));
    Steps(1);
    const float y = rb->position().y;
    rb->Sleep();
    Steps(10);
    EXPECT_TRUE(rb->IsSleeping());
    EXPECT_EQ(rb->position().y, y);
    rb->WakeUp();
    Steps(1);
    EXPECT_NEAR(rb->velocity().y, -9.81f * 0.02f, 1e-4f);
    Physics::SetGravity(Vec3(0, 9.81f, 0));
    Steps(1);
    EXPECT_NEAR(rb->velocity().y, 0.f, 1e-4f);
    rb->SetUseGravity(false);
    Steps(1);
    EXPECT_NEAR(rb->velocity().y, 0.f, 1e-4f);
    // A test reset puts the default gravity back.
    Engine::Get().ResetForTests();
    Time::SetClock(std::make_unique<SimulatedClock>(0.02));
    EXPECT_EQ(Physics::gravity(), Vec3(0, -9.81f, 0));
}

TEST_F(BodiesTest, ShortSleepDelayPutsARestingBodyToSleepSoonerWithItsVelocityZeroed) {
    Ground();
    // Apart, each on the ground at rest from the start: a delay of 0.5 s is 25 steps of 0.02 s.
    Rigidbody* quick = BoxBody("quick", Vec3(-5, 0.5f, 0));
    Rigidbody* plain = BoxBody("plain", Vec3(5, 0.5f, 0));
    quick->SetSleepDelay(0.5f);
    EXPECT_EQ(plain->sleepDelay(), Rigidbody::kDefaultSleepDelay);
    const int quickSteps = StepsUntilAsleep(quick, 200);
    EXPECT_GE(quickSteps, 25);
    EXPECT_LE(quickSteps, 30);
    EXPECT_FALSE(plain->IsSleeping());
    EXPECT_EQ(quick->velocity(), Vec3(0.f));
    EXPECT_EQ(quick->angularVelocity(), Vec3(0.f));
    const int plainSteps = StepsUntilAsleep(plain, 200);
    EXPECT_GE(quickSteps + plainSteps, 100);  // Bullet's 2 s
    EXPECT_LE(quickSteps + plainSteps, 105);

    // A moving body is not at rest, whatever its delay; a push wakes a sleeper.
    quick->SetVelocity(Vec3(2.f, 0, 0));
    EXPECT_FALSE(quick->IsSleeping());
    Steps(10);
    EXPECT_FALSE(quick->IsSleeping());
    EXPECT_GT(quick->position().x, -5.f);
}

TEST_F(BodiesTest, BodiesThatTouchSleepTogetherOnceAllMay) {
    Ground();
    Rigidbody* below = BoxBody("below", Vec3(0, 0.5f, 0));
    Rigidbody* above = BoxBody("above", Vec3(0, 1.5f, 0));
    above->SetSleepDelay(0.f);
    EXPECT_EQ(StepsUntilAsleep(above, 80), -1);  // the box under it still counts its 2 s
    EXPECT_FALSE(below->IsSleeping());
    below->SetSleepDelay(0.1f);
    EXPECT_GT(StepsUntilAsleep(above, 40), 0);
    EXPECT_TRUE(below->IsSleeping());
}

TEST_F(BodiesTest, SleepDelayKeepsToZeroUpToBulletsOwnAndIgnoresNonFinite) {
    Rigidbody* rb = BoxBody("box", Vec3(0.f));
    for (auto [given, kept] : {std::pair{0.25f, 0.25f}, std::pair{-1.f, 0.f}, std::pair{5.f, Rigidbody::kDefaultSleepDelay},
                               std::pair{std::numeric_limits<float>::quiet_NaN(), Rigidbody::kDefaultSleepDelay},
                               std::pair{std::numeric_limits<float>::infinity(), Rigidbody::kDefaultSleepDelay}}) {
        rb->SetSleepDelay(given);
        EXPECT_EQ(rb->sleepDelay(), kept) << given;
    }
}

}  // namespace
}  // namespace pileup
