/*
 * Checks what raycasts and sphere overlaps report as the scene changes: layers, triggers,
 * colliders switched on or off, and objects moved by code or by the simulation. Each test builds
 * axis-aligned boxes or a ball at round coordinates, so the expected distance is the gap between
 * the ray's start and the nearest face. Where a test queries without calling Steps, it demands
 * that the change is visible at once; where it steps first, the change may wait for that step.
 */
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "PhysicsFixture.h"

namespace pileup {
namespace {

class QueriesTest : public testing::PhysicsTest {};

// Matches the object that holds the collider itself, so a collider on a child does not count for
// its parent.
bool Contains(const std::vector<Collider*>& v, const GameObject* go) {
    return std::any_of(v.begin(), v.end(), [&](Collider* c) { return c->gameObject() == go; });
}

TEST_F(QueriesTest, RaysAndOverlapsFilterByLayerAndSeeLayerChangesAtOnce) {
    GameObject* ground = Ground();
    GameObject* car = StaticBox("car", Vec3(0, 0.5f, 0), Vec3(1.f), 9);
    const Vec3 down(0, -1, 0);

    struct Case {
        int mask;
        const GameObject* expect;
        float distance;
    };
    // The car's box spans y 0 to 1, so a ray from y = 5 meets its top after 4 and, with the car
    // masked out, the ground after 5. Nothing is on layer 13 yet, so that case expects a miss,
    // marked by the null object.
    for (const Case& c : {Case{kAllLayers, car, 4.f}, Case{LayerBit(6), ground, 5.f}, Case{LayerBit(9), car, 4.f},
                          Case{LayerBit(13), nullptr, 0.f}}) {
        RaycastHit hit;
        bool got = Physics::Raycast(Vec3(0, 5, 0), down, hit, 100.f, c.mask);
        ASSERT_EQ(got, c.expect != nullptr) << "mask " << c.mask;
        if (!got) continue;
        EXPECT_EQ(hit.collider->gameObject(), c.expect);
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        EXPECT_NEAR(hit.normal.y, 1.f, 1e-5f);
        EXPECT_EQ(hit.rigidbody, nullptr);
    }
    // The small sphere lies wholly inside the box, so this also shows that containment counts as
    // overlap, not just contact with a face.
    EXPECT_TRUE(Contains(Physics::OverlapSphere(Vec3(0, 0.5f, 0), 0.1f, LayerBit(9)), car));
    EXPECT_FALSE(Contains(Physics::OverlapSphere(Vec3(0, 0.5f, 0), 0.1f, LayerBit(6)), car));

    // A wreck moves to layer 13: the very next query sees it, no physics step in between.
    car->SetLayer(13);
    EXPECT_FALSE(Physics::Raycast(Vec3(0, 5, 0), down, 100.f, LayerBit(9)));
    EXPECT_TRUE(Physics::Raycast(Vec3(0, 5, 0), down, 100.f, LayerBit(13)));
    EXPECT_FALSE(Physics::CheckSphere(Vec3(0, 0.5f, 0), 0.1f, LayerBit(9)));
    EXPECT_TRUE(Physics::CheckSphere(Vec3(0, 0.5f, 0), 0.1f, LayerBit(13)));
}

TEST_F(QueriesTest, LayerOfEachColliderCountsInsideOneBody) {
    // A car whose collider holder sits on another layer than the car's root.
    GameObject* car = GameObject::Create("car");
    car->SetLayer(9);
    car->transform().SetPosition(Vec3(10, 1, 0));
    GameObject* holder = GameObject::Create("colliders", &car->transform());
    holder->AddComponent<BoxCollider>()->SetSize(Vec3(2, 1, 4));
    holder->SetLayer(9);
    auto* rb = car->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vec3(10, 1, -10), Vec3(0, 0, 1), hit, 20.f, LayerBit(9)));
    EXPECT_EQ(hit.rigidbody, rb);
    // The hit names two different objects: the body belongs to the car's root, the transform to
    // the child that holds the collider.
    EXPECT_EQ(hit.transform, &holder->transform());
    // The box is 4 deep and centred on z = 0, so its near face is at z = -2, 8 away from the start
    // at z = -10.
    EXPECT_NEAR(hit.distance, 8.f, 1e-4f);
    EXPECT_NEAR(hit.normal.z, -1.f, 1e-5f);
    // The root stays on layer 9, so the miss below proves that the mask is tested against the
    // collider's own object and not the body's.
    holder->SetLayer(13);
    EXPECT_FALSE(Physics::Raycast(Vec3(10, 1, -10), Vec3(0, 0, 1), 20.f, LayerBit(9)));
}

TEST_F(QueriesTest, RaysAreExactOnLongGroundAndSkipTriggersAndStartInside) {
    Ground();
    RaycastHit hit;
    // The ray falls 3 while moving 0.3 sideways per unit of fall, so it lands at x = 180 + 0.9,
    // still on the slab, which ends at x = 200.
    ASSERT_TRUE(Physics::Raycast(Vec3(180, 3, 170), Vec3(0.3f, -1, 0.1f), hit));
    EXPECT_NEAR(hit.point.y, 0.f, 1e-4f);
    EXPECT_NEAR(hit.point.x, 180.9f, 1e-3f);

    GameObject* trigger = StaticBox("trigger", Vec3(0, 1, 0), Vec3(2.f));
    trigger->GetComponent<BoxCollider>()->SetIsTrigger(true);
    ASSERT_TRUE(Physics::Raycast(Vec3(0, 5, 0), Vec3(0, -1, 0), hit));
    EXPECT_EQ(hit.collider->gameObject()->name, "ground");  // the trigger is not seen
    EXPECT_FALSE(Contains(Physics::OverlapSphere(Vec3(0, 1, 0), 0.5f), trigger));

    GameObject* box = StaticBox("box", Vec3(0, 1, 5), Vec3(2.f));
    // From inside the box the ray finds only what lies beyond it.
    ASSERT_TRUE(Physics::Raycast(Vec3(0, 1, 5), Vec3(0, -1, 0), hit));
    EXPECT_EQ(hit.collider->gameObject()->name, "ground");

    auto all = Physics::RaycastAll(Vec3(0, 5, 5), Vec3(0, -1, 0), 10.f);
    // The box's top is at y = 2 and the ground at y = 0, so the hits lie 3 and 5 below the start.
    // The checks by index also require the nearest hit to come first.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].collider->gameObject(), box);
    EXPECT_NEAR(all[0].distance, 3.f, 1e-4f);
    EXPECT_NEAR(all[1].distance, 5.f, 1e-4f);
    EXPECT_FALSE(Physics::Raycast(Vec3(0, 5, 5), Vec3(0, -1, 0), 2.9f));  // short of the box

    // A sphere exactly touching the box's face counts as overlapping it; a hair further does not.
    EXPECT_TRUE(Contains(Physics::OverlapSphere(Vec3(0, 1, 6.5f), 0.5f), box));
    // The box's far face is at z = 6. A radius of 0.5 reaches it exactly from 6.5, but leaves a
    // gap of 0.01 from 6.51.
    EXPECT_FALSE(Contains(Physics::OverlapSphere(Vec3(0, 1, 6.51f), 0.5f), box));
}

// No frame is run anywhere in this test, so every change has to show up without help from a
// physics step.
TEST_F(QueriesTest, CollidersAddedOrDisabledAtRunTimeAreSeenAtOnce) {
    GameObject* wall = GameObject::Create("wall");
    wall->transform().SetPosition(Vec3(0, 0, 10));
    EXPECT_FALSE(Physics::Raycast(Vec3(0, 0, 0), Vec3(0, 0, 1), 20.f));
    auto* box = wall->AddComponent<BoxCollider>();
    EXPECT_TRUE(Physics::Raycast(Vec3(0, 0, 0), Vec3(0, 0, 1), 20.f));
    box->SetEnabled(false);
    EXPECT_FALSE(Physics::Raycast(Vec3(0, 0, 0), Vec3(0, 0, 1), 20.f));
    box->SetEnabled(true);
    // The collider itself stays enabled here; switching off its object must be enough to hide it.
    wall->SetActive(false);
    EXPECT_FALSE(Physics::Raycast(Vec3(0, 0, 0), Vec3(0, 0, 1), 20.f));
    wall->SetActive(true);
    EXPECT_TRUE(Physics::Raycast(Vec3(0, 0, 0), Vec3(0, 0, 1), 20.f));

    // Moved by code: seen from the next physics step, or at once after SyncTransforms.
    wall->transform().SetPosition(Vec3(0, 0, 30));
    Physics::SyncTransforms();
    // The near face is now at z = 29.5, beyond this ray's 20 but within the 40 of the next one.
    EXPECT_FALSE(Physics::Raycast(Vec3(0, 0, 0), Vec3(0, 0, 1), 20.f));
    RaycastHit hit;
    EXPECT_TRUE(Physics::Raycast(Vec3(0, 0, 0), Vec3(0, 0, 1), hit, 40.f));
    EXPECT_NEAR(hit.distance, 29.5f, 1e-4f);
}

TEST_F(QueriesTest, StaticsMovedAfterOthersLeftAreSeenWhereTheyWent) {
    // Walls in lanes x = 0, 2, 4, 6 at z = 10; the first and a middle one go, the rest move.
    std::vector<GameObject*> walls;
    for (int i = 0; i < 4; ++i) {
        GameObject* w = GameObject::Create("wall" + std::to_string(i));
        w->transform().SetPosition(Vec3(2.f * i, 0, 10));
        w->AddComponent<BoxCollider>();
        walls.push_back(w);
    }
    Steps(1);
    Destroy(walls[0]);
    Steps(1);
    walls[3]->transform().SetPosition(Vec3(6, 0, 20));
    // Removing this wall between two moves in the same frame mixes both kinds of change in a
    // single step, after an earlier wall has already gone.
    walls[1]->GetComponent<BoxCollider>()->SetEnabled(false);
    walls[2]->transform().SetPosition(Vec3(4, 0, 30));
    Steps(1);
    RaycastHit hit;
    // A negative distance marks a lane where the ray must miss. The lanes are 2 apart and the
    // boxes 1 wide, so no ray can hit a neighbour's wall; the near faces are half a unit before
    // the centres, at 29.5 and 19.5.
    for (auto [x, distance] : {std::pair{0.f, -1.f}, std::pair{2.f, -1.f}, std::pair{4.f, 29.5f}, std::pair{6.f, 19.5f}}) {
        const bool seen = Physics::Raycast(Vec3(x, 0, 0), Vec3(0, 0, 1), hit, 40.f);
        EXPECT_EQ(seen, distance > 0.f) << x;
        if (seen) {
            EXPECT_NEAR(hit.distance, distance, 1e-4f) << x;
        }
    }
    // Back on, and moved while it was off: where it is now.
    walls[1]->transform().SetPosition(Vec3(2, 0, 15));
    walls[1]->GetComponent<BoxCollider>()->SetEnabled(true);
    Steps(1);
    ASSERT_TRUE(Physics::Raycast(Vec3(2, 0, 0), Vec3(0, 0, 1), hit, 40.f));
    EXPECT_NEAR(hit.distance, 14.5f, 1e-4f);
}

TEST_F(QueriesTest, QueriesFollowMovingBodiesAfterEachStep) {
    Rigidbody* rb = SphereBody("ball", Vec3(0, 0, 0), 0.5f);
    rb->SetVelocity(Vec3(0, 0, 10));
    for (int i = 1; i <= 20; ++i) {
        Steps(1);
        RaycastHit hit;
        // At 10 units per second the ball moves 0.2 per step, so the ray follows its centre and
        // must meet the top at y = 0.5. A query still using the previous step's pose would hit
        // lower on the curved side.
        ASSERT_TRUE(Physics::Raycast(Vec3(0, 5, 0.2f * i), Vec3(0, -1, 0), hit)) << "step " << i;
        EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);
        EXPECT_EQ(hit.rigidbody, rb);
    }
}

}  // namespace
}  // namespace pileup

namespace pileup {
namespace {

// The car's own box is only 0.2 wide, so rays 2 away from its centre can hit nothing but the part.
// The car also drifts 0.02 along z per step, which the ray positions follow.
TEST_F(QueriesTest, ChildColliderMovedByCodeMovesInsideItsBody) {
    // The player car turns its visual body every step; colliders below it follow.
    Rigidbody* car = BoxBody("car", Vec3(0, 5, 0), Vec3(0.2f), false);
    GameObject* part = GameObject::Create("part", &car->transform());
    part->transform().SetLocalPosition(Vec3(2, 0, 0));
    part->AddComponent<BoxCollider>();
    car->SetVelocity(Vec3(0, 0, 1));
    Steps(1);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vec3(2, 10, 0.02f), Vec3(0, -1, 0), hit));
    EXPECT_EQ(hit.rigidbody, car);
    part->transform().SetLocalPosition(Vec3(-2, 0, 0));
    Steps(1);
    // The part now spans x from -2.5 to -1.5; a hit here would mean that its old place inside the
    // body was still in use.
    EXPECT_FALSE(Physics::Raycast(Vec3(2, 10, 0.04f), Vec3(0, -1, 0), hit));
    ASSERT_TRUE(Physics::Raycast(Vec3(-2, 10, 0.04f), Vec3(0, -1, 0), hit));
    EXPECT_EQ(hit.transform, &part->transform());
    // Turning the body's root by code turns the part with it.
    car->transform().SetRotation(math::Euler(0, 90, 0));  // local -x now points to world +z
    Steps(1);
    // After three steps the car is at z = 0.06, and the part, 2 along local -x, now lies at z =
    // 2.06.
    ASSERT_TRUE(Physics::Raycast(Vec3(0, 10, 2.06f), Vec3(0, -1, 0), hit));
    EXPECT_EQ(hit.transform, &part->transform());
}

}  // namespace
}  // namespace pileup
