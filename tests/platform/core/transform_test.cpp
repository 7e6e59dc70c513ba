#include <glm/geometric.hpp>

#include "TestSupport.h"
#include "platform/core/GameObject.h"

namespace pileup {
namespace {

void ExpectVec(const Vec3& a, const Vec3& b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

using TransformTest = testing::EngineTest;

TEST_F(TransformTest, EulerConvention) {
    // Positive yaw turns +z toward +x; negative pitch lifts the nose; roll turns +x toward +y.
    ExpectVec(math::Euler(0, 90, 0) * Vec3(0, 0, 1), Vec3(1, 0, 0));
    ExpectVec(math::Euler(-90, 0, 0) * Vec3(0, 0, 1), Vec3(0, 1, 0));
    ExpectVec(math::Euler(0, 0, 90) * Vec3(1, 0, 0), Vec3(0, 1, 0));
    // Order z, then x, then y.
    Quat q = math::Euler(30, 40, 50);
    Quat manual = math::AngleAxis(40, {0, 1, 0}) * math::AngleAxis(30, {1, 0, 0}) * math::AngleAxis(50, {0, 0, 1});
    ExpectVec(q * Vec3(1, 2, 3), manual * Vec3(1, 2, 3));
    // Read back in 0..360.
    struct Case {
        Vec3 in, out;
    };
    for (Case c : {Case{{30, 40, 50}, {30, 40, 50}}, Case{{-10, 0, 0}, {350, 0, 0}}, Case{{0, -90, 0}, {0, 270, 0}},
                   Case{{0, 370, 0}, {0, 10, 0}}, Case{{10, 200, -20}, {10, 200, 340}}}) {
        ExpectVec(math::ToEuler(math::Euler(c.in)), c.out, 1e-3f);
    }
}

TEST_F(TransformTest, HierarchyConversionsAndReparenting) {
    auto* parent = GameObject::Create("parent");
    auto* child = GameObject::Create("child", &parent->transform());
    Transform& p = parent->transform();
    Transform& c = child->transform();
    p.SetPosition({10, 0, 0});
    p.SetEulerAngles({0, 90, 0});
    p.SetLocalScale({2, 2, 2});
    c.SetLocalPosition({0, 0, 1});
    ExpectVec(c.position(), {12, 0, 0});  // local forward of the parent is world +x, scaled by 2
    ExpectVec(c.forward(), {1, 0, 0});
    ExpectVec(p.InverseTransformPoint(c.position()), {0, 0, 1});
    ExpectVec(p.TransformDirection({0, 0, 1}), {1, 0, 0});
    ExpectVec(p.InverseTransformDirection({1, 0, 0}), {0, 0, 1});

    // Reparenting keeps the world pose unless told otherwise.
    Vec3 wp = c.position();
    Quat wr = c.rotation();
    c.SetParent(nullptr);
    ExpectVec(c.position(), wp);
    EXPECT_LT(math::Angle(c.rotation(), wr), 0.01f);
    ExpectVec(c.lossyScale(), {2, 2, 2});
    c.SetParent(&p);
    ExpectVec(c.localPosition(), {0, 0, 1});
    c.SetParent(nullptr, false);
    ExpectVec(c.position(), {0, 0, 1});

    // Rotation about a local axis.
    auto* t = GameObject::Create("t");
    t->transform().SetEulerAngles({0, 90, 0});
    t->transform().Rotate({1, 0, 0}, -90.f);  // local pitch up: nose to the sky
    ExpectVec(t->transform().forward(), {0, 1, 0});
    t->transform().Rotate({0, 90, 0}, Space::World);
    ExpectVec(t->transform().forward(), {0, 1, 0});
}

TEST_F(TransformTest, HasChangedFlagsDescendants) {
    auto* parent = GameObject::Create("parent");
    auto* child = GameObject::Create("child", &parent->transform());
    parent->transform().hasChanged = child->transform().hasChanged = false;
    parent->transform().SetPosition({1, 2, 3});
    EXPECT_TRUE(child->transform().hasChanged);
}

TEST_F(TransformTest, WatchedTransformsNoteTheirFirstMoveUntilLookedAt) {
    GameObject* parent = GameObject::Create("parent");
    GameObject* child = GameObject::Create("child", &parent->transform());
    GameObject* other = GameObject::Create("other");
    auto& moves = Transform::WatchedMoves();
    Transform& c = child->transform();
    c.Watch(true);
    c.Watch(true);  // two watchers
    c.hasChanged = other->transform().hasChanged = false;
    moves.clear();

    parent->transform().SetPosition(Vec3(1, 0, 0));  // moves the child with it
    c.SetLocalPosition(Vec3(0, 1, 0));               // again before anyone looked: noted once
    other->transform().SetPosition(Vec3(2, 0, 0));   // not watched
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], &c);

    moves.clear();
    c.hasChanged = false;  // looked at
    c.Watch(false);        // one watcher left
    c.SetLocalPosition(Vec3(0, 2, 0));
    EXPECT_EQ(moves.size(), 1u);
    moves.clear();
    c.hasChanged = false;
    c.Watch(false);
    c.Watch(false);  // no watcher: counts stay at none
    c.SetLocalPosition(Vec3(0, 3, 0));
    EXPECT_TRUE(moves.empty());
    c.Watch(true);
    c.hasChanged = false;
    c.SetLocalPosition(Vec3(0, 4, 0));
    EXPECT_EQ(moves.size(), 1u);
    // A test reset forgets the list.
    Engine::Get().ResetForTests();
    EXPECT_TRUE(Transform::WatchedMoves().empty());
}

}  // namespace
}  // namespace pileup
