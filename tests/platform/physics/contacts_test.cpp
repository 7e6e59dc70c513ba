#include <cmath>

#include "PhysicsFixture.h"

namespace pileup {
namespace {

using testing::ContactLog;

// Pushes its body along x every physics step (a car holding the throttle).
class Pusher : public Component {
public:
    explicit Pusher(float a) : accel(a) {}
    void FixedUpdate() override {
        if (auto* rb = GetComponent<Rigidbody>()) rb->AddForce(Vec3(accel, 0, 0), ForceMode::Acceleration);
    }
    float accel;
};

class ContactsTest : public testing::PhysicsTest {};

TEST_F(ContactsTest, HeadOnCrashReportsClosingSpeedOncePerTouch) {
    Rigidbody* a = BoxBody("a", Vec3(-3, 1, 0), Vec3(1.f), false);
    Rigidbody* b = BoxBody("b", Vec3(3, 1, 0), Vec3(1.f), false);
    auto* logA = a->gameObject()->AddComponent<ContactLog>();
    auto* logB = b->gameObject()->AddComponent<ContactLog>();
    a->SetVelocity(Vec3(5, 0, 0));
    b->SetVelocity(Vec3(-7, 0, 0));
    Steps(40);

    ASSERT_EQ(logA->Count("enter"), 1);
    ASSERT_EQ(logB->Count("enter"), 1);
    const auto& ea = logA->entries[0];
    const auto& eb = logB->entries[0];
    // Before the solver: the other's velocity minus one's own, 12 = 5 + 7.
    EXPECT_NEAR(ea.relativeVelocity.x, -12.f, 0.05f);
    EXPECT_NEAR(eb.relativeVelocity.x, 12.f, 0.05f);
    EXPECT_NEAR(glm::length(ea.relativeVelocity), 12.f, 0.05f);
    EXPECT_EQ(ea.other, "b");
    EXPECT_EQ(ea.otherBody, b);
    EXPECT_EQ(eb.other, "a");
    ASSERT_FALSE(ea.contacts.empty());
    // Normals point from the other body toward the receiver; the point lies between them.
    EXPECT_NEAR(ea.contacts[0].normal.x, -1.f, 1e-3f);
    EXPECT_NEAR(eb.contacts[0].normal.x, 1.f, 1e-3f);
    EXPECT_GT(ea.contacts[0].point.x, a->position().x);
    EXPECT_LT(ea.contacts[0].point.x, b->position().x);
    // The solver has resolved the crash since: velocities are no longer the closing ones.
    EXPECT_LT(std::abs(b->velocity().x - a->velocity().x), 1.f);

    // Held together for a second: still one touch.
    a->gameObject()->AddComponent<Pusher>(4.f);
    b->gameObject()->AddComponent<Pusher>(-4.f);
    Steps(50);
    EXPECT_EQ(logA->Count("enter"), 1);
    EXPECT_EQ(logA->Count("exit"), 0);

    // Pulled apart: one exit each; brought back: a second touch.
    Destroy(a->GetComponent<Pusher>());
    Destroy(b->GetComponent<Pusher>());
    Steps(1);
    a->SetVelocity(Vec3(-3, 0, 0));
    b->SetVelocity(Vec3(3, 0, 0));
    Steps(10);
    EXPECT_EQ(logA->Count("exit"), 1);
    EXPECT_EQ(logB->Count("exit"), 1);
    a->SetVelocity(Vec3(4, 0, 0));
    b->SetVelocity(Vec3(-4, 0, 0));
    Steps(30);
    EXPECT_EQ(logA->Count("enter"), 2);
    EXPECT_NEAR(logA->entries.back().relativeVelocity.x, -8.f, 0.05f);
}

TEST_F(ContactsTest, CompoundReportsPerColliderToBodyAndColliderObjects) {
    Ground();
    GameObject* car = GameObject::Create("car");
    car->transform().SetPosition(Vec3(0, 2, 0));
    auto* carLog = car->AddComponent<ContactLog>();
    GameObject* front = GameObject::Create("front", &car->transform());
    front->transform().SetLocalPosition(Vec3(0, 0, 1));
    front->AddComponent<BoxCollider>();
    auto* frontLog = front->AddComponent<ContactLog>();
    GameObject* back = GameObject::Create("back", &car->transform());
    back->transform().SetLocalPosition(Vec3(0, 0, -1));
    back->AddComponent<BoxCollider>();
    auto* rb = car->AddComponent<Rigidbody>();
    Steps(60);

    // One body made of two boxes: it rests on the ground at the boxes' half height.
    EXPECT_NEAR(rb->position().y, 0.5f, 0.05f);
    EXPECT_EQ(PhysicsWorld::Get().bodyCount(), 1);
    // Two collider pairs touch the ground: the body's object hears both, "front" its own.
    EXPECT_EQ(carLog->Count("enter"), 2);
    EXPECT_EQ(frontLog->Count("enter"), 1);
    for (auto& e : carLog->entries) {
        EXPECT_EQ(e.other, "ground");
        EXPECT_EQ(e.otherBody, nullptr);
        EXPECT_GT(e.relativeVelocity.y, 0.f);  // the ground rises toward the falling car
    }
    // A collider added to the resting body rebuilds it without a new touch with the ground.
    GameObject* roof = GameObject::Create("roof", &car->transform());
    roof->transform().SetLocalPosition(Vec3(0, 1, 0));
    roof->AddComponent<BoxCollider>();
    Steps(5);
    EXPECT_EQ(carLog->Count("enter"), 2);
    EXPECT_EQ(carLog->Count("exit"), 0);
    EXPECT_EQ(PhysicsWorld::Get().touchingPairCount(), 2);
}

// A pick-up that counts itself collected once, however many colliders enter.
class PickUp : public Component {
public:
    int enters = 0, collected = 0;
    void OnTriggerEnter(Collider& other) override {
        ++enters;
        if (!isCollected && other.gameObject()->layer() == 8) {
            isCollected = true;
            ++collected;
        }
    }
    bool isCollected = false;
};

TEST_F(ContactsTest, TriggerEnteredByTwoCollidersGivesTwoEntersAndNoCollision) {
    GameObject* pick = GameObject::Create("pickup");
    pick->transform().SetPosition(Vec3(0, 1, 0));
    auto* box = pick->AddComponent<BoxCollider>();
    box->SetSize(Vec3(2, 2, 2));
    box->SetIsTrigger(true);
    auto* pu = pick->AddComponent<PickUp>();
    auto* pickLog = pick->AddComponent<ContactLog>();

    GameObject* car = GameObject::Create("car");
    car->SetLayer(8);
    car->transform().SetPosition(Vec3(-6, 1, 0));
    for (float z : {-0.4f, 0.4f}) {
        GameObject* part = GameObject::Create("part", &car->transform());
        part->SetLayer(8);
        part->transform().SetLocalPosition(Vec3(0, 0, z));
        part->AddComponent<BoxCollider>()->SetSize(Vec3(1, 1, 0.6f));
    }
    auto* carLog = car->AddComponent<ContactLog>();
    auto* rb = car->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetVelocity(Vec3(10, 0, 0));

    // A civilian on another layer passes through first and collects nothing.
    Rigidbody* civ = BoxBody("civilian", Vec3(0, 1, -16), Vec3(1.f), false);
    civ->gameObject()->SetLayer(9);
    civ->SetVelocity(Vec3(0, 0, 10));
    Steps(100);

    EXPECT_EQ(pu->enters, 3);  // two from the car's colliders, one from the civilian
    EXPECT_EQ(pu->collected, 1);
    EXPECT_EQ(carLog->Count("trigger+"), 2);
    EXPECT_EQ(carLog->Count("trigger-"), 2);
    EXPECT_EQ(pickLog->Count("trigger-"), 3);
    // A trigger never counts as a crash and never slows anything.
    EXPECT_EQ(carLog->Count("enter"), 0);
    EXPECT_EQ(pickLog->Count("enter"), 0);
    EXPECT_NEAR(rb->velocity().x, 10.f, 1e-3f);
    EXPECT_NEAR(civ->velocity().z, 10.f, 1e-3f);
}

// Reacts to a crash by switching the other car off and destroying itself.
class Wrecker : public Component {
public:
    int heard = 0;
    void OnCollisionEnter(const Collision& c) override {
        ++heard;
        c.gameObject->SetActive(false);
        Destroy(gameObject());
    }
};

TEST_F(ContactsTest, HooksThatDeactivateOrDestroyDuringDispatchAreSafe) {
    Rigidbody* a = BoxBody("a", Vec3(-2, 1, 0), Vec3(1.f), false);
    Rigidbody* b = BoxBody("b", Vec3(2, 1, 0), Vec3(1.f), false);
    auto* w = a->gameObject()->AddComponent<Wrecker>();
    auto* after = a->gameObject()->AddComponent<ContactLog>();
    auto* other = b->gameObject()->AddComponent<ContactLog>();
    a->SetVelocity(Vec3(6, 0, 0));
    b->SetVelocity(Vec3(-6, 0, 0));
    Ref<Wrecker> wref(w);
    Ref<ContactLog> otherRef(other);
    Steps(30);
    EXPECT_FALSE(wref);  // destroyed at the end of that frame
    // b was switched off inside a's hook: the rest of the dispatch skips the dead pair.
    ASSERT_TRUE(otherRef);
    EXPECT_EQ(other->Count("enter"), 0);
    EXPECT_FALSE(b->gameObject()->activeSelf());
    EXPECT_EQ(PhysicsWorld::Get().bodyCount(), 0);
    (void)after;
}

TEST_F(ContactsTest, ComponentsOnTheBodyObjectHearContactsEvenWhenDisabled) {
    Ground();
    Rigidbody* rb = BoxBody("box", Vec3(0, 1, 0));
    auto* log = rb->gameObject()->AddComponent<ContactLog>();
    log->SetEnabled(false);
    Steps(30);
    EXPECT_EQ(log->Count("enter"), 1);
    // An inactive object hears nothing (its colliders are gone).
    rb->gameObject()->SetActive(false);
    Steps(5);
    EXPECT_EQ(log->Count("exit"), 0);
    EXPECT_EQ(PhysicsWorld::Get().touchingPairCount(), 0);
}

}  // namespace
}  // namespace pileup

namespace pileup {
namespace {

using testing::ContactLog;

// Drives like a civilian: velocity set outright every step.
class Drive : public Component {
public:
    void FixedUpdate() override {
        auto* rb = GetComponent<Rigidbody>();
        rb->SetVelocity(Vec3(0, rb->velocity().y, 8));
    }
};

TEST_F(ContactsTest, SlidingCompoundCarTouchesTheGroundOnce) {
    // Bullet empties and refills a sliding compound child's manifold within each step.
    Ground();
    GameObject* car = GameObject::Create("car");
    car->transform().SetPosition(Vec3(0, 0.55f, 0));
    GameObject* holder = GameObject::Create("colliders", &car->transform());
    holder->AddComponent<BoxCollider>()->SetSize(Vec3(2, 1, 4));
    auto* log = car->AddComponent<ContactLog>();
    car->AddComponent<Rigidbody>();
    car->AddComponent<Drive>();
    Steps(150);
    EXPECT_GT(car->transform().position().z, 20.f);
    EXPECT_EQ(log->Count("enter"), 1);
    EXPECT_EQ(log->Count("exit"), 0);
}

TEST_F(ContactsTest, TriggerRidingABodyMeetsSceneryButNotItsOwnBody) {
    GameObject* wall = StaticBox("scenery", Vec3(0, 0, 10), Vec3(4, 4, 1), 17);
    auto* wallLog = wall->AddComponent<ContactLog>();
    GameObject* cam = GameObject::Create("camera");
    auto* camLog = cam->AddComponent<ContactLog>();
    cam->AddComponent<BoxCollider>()->SetSize(Vec3(0.5f));  // the body's own collider
    GameObject* zone = GameObject::Create("zone", &cam->transform());
    zone->transform().SetLocalPosition(Vec3(0, 0, 1));
    auto* zoneBox = zone->AddComponent<BoxCollider>();
    zoneBox->SetSize(Vec3(1, 1, 1));
    zoneBox->SetIsTrigger(true);
    auto* rb = cam->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetVelocity(Vec3(0, 0, 10));
    Steps(100);
    // Enter and exit reach the trigger's body object and the scenery, never its own box.
    EXPECT_EQ(camLog->Count("trigger+"), 1);
    EXPECT_EQ(camLog->Count("trigger-"), 0);  // the own box stops the body at the wall
    EXPECT_EQ(wallLog->Count("trigger+"), 1);
    EXPECT_EQ(camLog->Count("enter"), 1);  // the own box hits the wall
    for (auto& e : camLog->entries) EXPECT_EQ(e.other, "scenery");
    rb->SetVelocity(Vec3(0, 0, -10));
    Steps(30);
    EXPECT_EQ(camLog->Count("trigger-"), 1);
    EXPECT_EQ(wallLog->Count("trigger-"), 1);
}

}  // namespace
}  // namespace pileup
