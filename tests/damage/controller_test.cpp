/*
 * Checks how a controller turns a collision into a crash: the layer filter, the one-time reaction,
 * the snowman flag, and the hand-over to the deformer, which counts damage. Most tests call
 * OnCollisionEnter themselves with a made-up Collision on a car without a rigid body, so the
 * physics step plays no part; the last one lets two real bodies meet. A frame has to pass after
 * building, because the controller's start routine looks for the deformer and wheels then.
 * Civilian tests add a traffic manager and follow the car from the active list to the crashed list
 * and back to the pool.
 */
#include <glm/geometric.hpp>

#include "DamageRig.h"
#include "platform/core/Routine.h"

namespace pileup {
namespace {

using namespace damagetest;

class ControllerTest : public DamageTest {
protected:
    // Something to crash into: a plain object on a layer, maybe tagged.
    GameObject* Obstacle(int layer, const char* tag = "Untagged") {
        // Has no collider, so it never causes a contact by itself; it only supplies the layer and
        // tag that a made-up collision carries.
        auto* go = GameObject::Create("Obstacle");
        go->SetLayer(layer);
        go->tag = tag;
        return go;
    }
    // The default velocity has length 5, so each accepted hit adds 5 to the damage counter. The
    // one contact lies at the origin, where the cars stand by default.
    static Collision Hit(GameObject* other, Vec3 relativeVelocity = Vec3(0.f, 0.f, -5.f), Vec3 point = Vec3(0.f)) {
        Collision c;
        c.gameObject = other;
        c.relativeVelocity = relativeVelocity;
        ContactPoint p;
        p.point = point;
        c.contacts.push_back(p);
        return c;
    }
    CarRig PlayerCar() {
        CarOptions s;
        s.civilian = false;
        s.body = false;
        CarRig c = Car(s);
        // Lets the start routine find the deformer and wheels; a hit before that would be ignored.
        Frames(1);
        return c;
    }
};

TEST_F(ControllerTest, CollisionsOutsideTheDeformLayersAreIgnored) {
    CarRig c = PlayerCar();
    c.controller->deformLayers = LayerBit(kCivilian);
    c.controller->OnCollisionEnter(Hit(Obstacle(12)));
    EXPECT_FALSE(c.controller->IsDeformed());
    EXPECT_EQ(c.damage->damageCounter, 0.f);
    // Follows the rejected hit in the same frame, so it also shows that a rejected hit starts no
    // cool-down: otherwise these 5 points would be missing.
    c.controller->OnCollisionEnter(Hit(Obstacle(kCivilian)));
    EXPECT_TRUE(c.controller->IsDeformed());
    EXPECT_FLOAT_EQ(c.damage->damageCounter, 5.f);
    EXPECT_FALSE(c.wheels->enabled()) << "the first crash stops the wheels";
}

TEST_F(ControllerTest, OnlyTheFirstAcceptedCollisionDecidesTheSnowmanFlag) {
    struct Row {
        const char* first;
        const char* second;
        // Expected flag after both hits. It follows the first tag alone: "Fail" second leaves it
        // false, and an untagged second hit does not clear it.
        bool snowman;
    } rows[] = {{"Fail", "Untagged", true}, {"Untagged", "Fail", false}, {"Untagged", "Untagged", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.first);
        CarRig c = PlayerCar();
        c.controller->OnCollisionEnter(Hit(Obstacle(kCivilian, r.first)));
        EXPECT_TRUE(c.controller->IsDeformed());
        EXPECT_EQ(c.controller->IsCrashedToSnowman(), std::string(r.first) == "Fail");
        // Outlasts the deformer's cool-down of about a second, so the second hit counts too and
        // the damage is 5 + 5 = 10.
        RealSeconds(1.1);
        c.controller->OnCollisionEnter(Hit(Obstacle(kCivilian, r.second)));
        EXPECT_EQ(c.controller->IsCrashedToSnowman(), r.snowman);
        EXPECT_FLOAT_EQ(c.damage->damageCounter, 10.f) << "later collisions still reach the deformer";
        Destroy(c.root);
        Frames(1);
    }
}

// Records what the flags were while the first-crash reaction ran.
class SpyController : public MeshDeformerController {
public:
    // Starts true so that the test's check for false can pass only if the reaction really ran and
    // overwrote it.
    bool sawSnowman = true;
    int calls = 0;
    void FirstCrashAction() override {
        ++calls;
        // Read inside the reaction, because the controller sets the flag from the tag only after
        // this call returns.
        sawSnowman = isCrashedToSnowman;
        MeshDeformerController::FirstCrashAction();
    }
};

TEST_F(ControllerTest, FirstCrashReactionRunsOnceAndBeforeTheSnowmanFlagIsKnown) {
    auto* root = GameObject::Create("Car");
    auto* spy = root->AddComponent<SpyController>();
    spy->deformLayers = LayerBit(kCivilian);
    auto* model = GameObject::Create("Model", &root->transform());
    // A deformer alone is enough for a first crash; this car has neither wheels nor a damage
    // calculator.
    model->AddComponent<MeshDeformer>();
    Frames(1);
    spy->OnCollisionEnter(Hit(Obstacle(kCivilian, "Fail")));
    spy->OnCollisionEnter(Hit(Obstacle(kCivilian, "Fail")));
    EXPECT_EQ(spy->calls, 1);
    EXPECT_FALSE(spy->sawSnowman);
    EXPECT_TRUE(spy->IsCrashedToSnowman());
}

TEST_F(ControllerTest, CollisionBeforeTheModelExistsIsIgnoredThenTheDeformerIsFound) {
    auto* root = GameObject::Create("Car");
    auto* controller = root->AddComponent<MeshDeformerController>();
    controller->deformLayers = LayerBit(kCivilian);
    // Several frames in which the search finds nothing, to show that it neither gives up nor
    // blocks the later retry.
    Frames(3);
    controller->OnCollisionEnter(Hit(Obstacle(kCivilian)));
    EXPECT_FALSE(controller->IsDeformed()) << "nothing known yet: no first crash";
    // The model arrives under the car later; the start routine retries at the end of each frame.
    auto* model = GameObject::Create("Model", &root->transform());
    auto* deformer = model->AddComponent<MeshDeformer>();
    auto* wheels = model->AddComponent<CarWheelController>();
    Frames(1);
    EXPECT_EQ(controller->GetMeshDeformer(), deformer);
    EXPECT_EQ(controller->GetCarWheelController(), wheels);
    controller->OnCollisionEnter(Hit(Obstacle(kCivilian)));
    EXPECT_TRUE(controller->IsDeformed());
}

TEST_F(ControllerTest, WheelsAloneRecordTheFirstCrashButDentNothing) {
    auto* root = GameObject::Create("Car");
    // Present so that the zero checked at the end means no damage was passed on, not that there
    // was nothing to count it. Damage travels through the deformer, which this car lacks.
    root->AddComponent<DamageCalculator>();
    auto* controller = root->AddComponent<MeshDeformerController>();
    controller->deformLayers = LayerBit(kCivilian);
    auto* wheels = GameObject::Create("Wheels", &root->transform())->AddComponent<CarWheelController>();
    Frames(1);
    // The start routine keeps looking for a deformer but already knows the wheels.
    ASSERT_EQ(controller->GetCarWheelController(), wheels);
    controller->OnCollisionEnter(Hit(Obstacle(kCivilian)));
    EXPECT_TRUE(controller->IsDeformed());
    EXPECT_FALSE(wheels->enabled());
    EXPECT_EQ(root->GetComponent<DamageCalculator>()->damageCounter, 0.f);
}

// Civilians with the traffic manager that lists crashed cars and pools them.
class CivilianControllerTest : public ControllerTest {
protected:
    TrafficManager* traffic = nullptr;
    void SetUp() override {
        // Has to come first, as it fills the stats and levels that the manager is pointed at
        // below.
        ControllerTest::SetUp();
        // Batched so that the manager's hooks run with both assets already assigned.
        World::Get().BeginBatch();
        auto* go = GameObject::Create("TrafficManager");
        traffic = go->AddComponent<TrafficManager>();
        traffic->levelsSO = &levels;
        traffic->playerStatsDatabase = &stats;
        World::Get().EndBatch();
    }
    CarRig Crashable(Vec3 position = Vec3(0.f)) {
        CarOptions s;
        // Without a body the car stays exactly where a test puts it, which the play area limits
        // depend on.
        s.body = false;
        CarRig c = Civilian(position, s);
        Frames(1);
        return c;
    }
};

TEST_F(CivilianControllerTest, FirstCrashTakesTheCarOutOfTrafficOnce) {
    CarRig c = Crashable();
    auto* civ = c.civilianController();
    civ->OnCollisionEnter(Hit(Obstacle(kPlayer)));
    // Without this wait the second hit would fall within the cool-down and prove less about the
    // reaction running once.
    RealSeconds(1.1);
    civ->OnCollisionEnter(Hit(Obstacle(kCivilian)));
    EXPECT_FALSE(c.civilian->enabled()) << "stops driving itself";
    EXPECT_FALSE(c.wheels->enabled());
    EXPECT_EQ(c.root->layer(), kWrecked);
    // The colliders sit on a child object, so the layer change has to reach below the root.
    EXPECT_EQ(c.colliders->layer(), kWrecked);
    ASSERT_EQ(traffic->crashedCivilians.size(), 1u);
    EXPECT_EQ(traffic->crashedCivilians[0].get(), c.civilian);
    civ->Explode();  // the explosion runs the reaction again: nothing more changes
    EXPECT_EQ(traffic->crashedCivilians.size(), 1u);
}

TEST_F(CivilianControllerTest, LeavingThePlayAreaReturnsTheCarToThePool) {
    struct Row {
        Vec3 position;
        // The limits themselves count as outside: x = -10 is released while -9.99 stays. Depth is
        // not limited, so z = 50 stays as long as x and y are inside.
        bool released;
    } rows[] = {{{-10.f, 1.f, 0.f}, true}, {{-9.99f, 1.f, 0.f}, false}, {{10.f, 1.f, 0.f}, true},
                {{0.f, -5.f, 0.f}, true},  {{0.f, 20.f, 0.f}, true},    {{0.f, 19.9f, 50.f}, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.position.x << "," << r.position.y);
        CarRig c = Crashable();
        auto* civ = c.civilianController();
        civ->leftLimit = -10.f;
        civ->rightLimit = 10.f;
        civ->downLimit = -5.f;
        civ->upLimit = 20.f;
        civ->OnCollisionEnter(Hit(Obstacle(kPlayer)));
        ASSERT_TRUE(traffic->IsCrashedCivilian(c.civilian));
        // Moved only after the crash was recorded at the origin; the next frame's check sees the
        // new position.
        c.root->transform().SetPosition(r.position);
        Frames(1);
        EXPECT_EQ(!c.root->activeSelf(), r.released);
        EXPECT_EQ(!traffic->IsCrashedCivilian(c.civilian), r.released);
        const bool listed = std::find(TrafficManager::civilianList.begin(), TrafficManager::civilianList.end(),
                                      &c.root->transform()) != TrafficManager::civilianList.end();
        EXPECT_EQ(listed, !r.released);
        // A released car is kept inactive in the pool, so only one that stayed in play is
        // destroyed here.
        if (!r.released) Destroy(c.root);
        Frames(1);
        // Empties the list so that a car left over from this row cannot affect the next.
        traffic->crashedCivilians.clear();
    }
}

// Through the physics layer: a car running into a parked civilian (no ground, so no friction).
TEST_F(ControllerTest, RealCrashIsRecordedOnceWithItsRelativeSpeed) {
    CarOptions player;
    player.civilian = false;
    // Both boxes are 4 long, so centres 6 apart leave a gap of 2, which 10 units per second closes
    // in about 0.2 seconds.
    player.position = Vec3(0.f, 0.05f, -6.f);
    CarRig car = Car(player);
    CarRig parked = Civilian(Vec3(0.f, 0.05f, 0.f));
    // An empty mask accepts no layer, so only the moving car can record this crash.
    parked.controller->deformLayers = 0;
    car.controller->deformLayers = LayerBit(kCivilian);
    // With no ground in the scene, both cars would otherwise fall.
    car.body->SetUseGravity(false);
    parked.body->SetUseGravity(false);
    Frames(1);
    // Set after the first frame, so the controller knows its deformer before the cars touch.
    car.body->SetVelocity(Vec3(0.f, 0.f, 10.f));
    // Stops at the first recorded crash; the limit of 60 frames makes a miss fail at the assertion
    // below instead of looping forever.
    for (int i = 0; i < 60 && !car.controller->IsDeformed(); ++i) Frames(1);
    ASSERT_TRUE(car.controller->IsDeformed());
    EXPECT_FALSE(car.controller->IsCrashedToSnowman());
    EXPECT_NEAR(car.damage->damageCounter, 10.f, 1.f);
    const float afterCrash = car.damage->damageCounter;
    Frames(20);
    EXPECT_EQ(car.damage->damageCounter, afterCrash) << "staying in contact is not a new crash";
    EXPECT_FALSE(parked.controller->IsDeformed()) << "the parked car counts no layer";
}

}  // namespace
}  // namespace pileup
