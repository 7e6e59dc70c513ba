/*
 * Sends bodies through trigger pick-ups and checks which channel is raised, with what values, and
 * what happens to the pick-up's visual and effect. PickUp builds the collectable and Driver the
 * body that runs into it; the last test uses a real player car instead. PickUp also stores the
 * visual and the effect in the fixture, so those two fields describe only the latest pick-up made.
 * Receivers are subscribed before simulated time runs, and the results are read afterwards.
 */
#include "traffic/Collectables.h"
#include "CarTrafficFixtures.h"
#include "car/CollectablesActions.h"
#include "platform/gfx/ParticleSystem.h"

namespace pileup::cartraffic {
namespace {

class CollectablesTest : public CarTrafficTest {
protected:
    ParticleSystem* particle = nullptr;
    GameObject* visual = nullptr;

    template <class T>
    T* PickUp(Vec3 at) {
        // The batch stays open until visual and particle are assigned, which can only happen after
        // AddComponent has returned the component.
        World::Get().BeginBatch();
        GameObject* go = GameObject::Create("PickUp");
        go->transform().SetPosition(at);
        AddBox(go, Vec3(6.f, 2.f, 1.f), Vec3(0.f, 1.f, 0.f), true);
        visual = GameObject::Create("Visual", &go->transform());
        particle = GameObject::Create("Pop", &go->transform())->AddComponent<ParticleSystem>();
        // A looping effect does not run out, so isPlaying still tells a whole second later whether
        // the pick-up started it.
        particle->settings.looping = true;
        auto* p = go->AddComponent<T>();
        p->visual = visual;
        p->particle = particle;
        World::Get().EndBatch();
        return p;
    }
    // A floating body of two boxes side by side, moving along +z through z = 0.
    GameObject* Driver(int layer) {
        GameObject* car = GameObject::Create("Driver");
        car->SetLayer(layer);
        car->transform().SetPosition(Vec3(0.f, 0.f, -5.f));
        auto* body = car->AddComponent<Rigidbody>();
        // These bodies have no ground under them; with gravity they would drop away before
        // reaching the pick-up.
        body->SetUseGravity(false);
        for (float x : {-0.6f, 0.6f}) {
            GameObject* half = GameObject::Create("Half", &car->transform());
            // Each half carries its own layer, so the parent's layer alone would not mark the
            // colliders.
            half->SetLayer(layer);
            half->transform().SetLocalPosition(Vec3(x, 0.5f, 0.f));
            AddBox(half, Vec3(1.f, 1.f, 2.f));
        }
        // From z = -5 at 10 units/s the body reaches z = 0 after half a second, so a run of one
        // second takes it right through.
        body->SetVelocity(Vec3(0.f, 0.f, 10.f));
        return car;
    }
};

TEST_F(CollectablesTest, ThePlayerCarCollectsOnceEvenWithTwoCollidersEntering) {
    auto* boost = PickUp<SpeedBoost>(Vec3(0.f));
    int raised = 0;
    float args[3] = {};
    // Declared after the locals it captures by reference, so it is destroyed before them.
    Subscription s(CollectablesActions::OnSpeedBoostCollect, [&](float m, float a, float d) {
        ++raised;
        args[0] = m, args[1] = a, args[2] = d;
    });
    Driver(kPlayerLayer);
    RealSeconds(1.0);
    EXPECT_TRUE(boost->IsCollected());
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(args[0], 10.f);
    EXPECT_EQ(args[1], 10.f);
    EXPECT_EQ(args[2], 10.f);
    EXPECT_FALSE(visual->activeSelf());
    EXPECT_TRUE(boost->gameObject()->activeSelf());  // its own object stays for the effects
    EXPECT_TRUE(particle->isPlaying());
}

TEST_F(CollectablesTest, AnotherLayerPassesThroughWithoutCollecting) {
    auto* boost = PickUp<MoneyBoost>(Vec3(0.f));
    int raised = 0;
    Subscription s(CollectablesActions::OnMoneyBoostCollect, [&](float) { ++raised; });
    // Same path and speed as in the collecting test, so a count of zero comes from the layer and
    // not from a miss.
    Driver(kCivilianLayer);
    RealSeconds(1.0);
    EXPECT_FALSE(boost->IsCollected());
    EXPECT_EQ(raised, 0);
    EXPECT_TRUE(visual->activeSelf());
    EXPECT_FALSE(particle->isPlaying());
}

TEST_F(CollectablesTest, EachPickUpRaisesItsOwnChannelAndWorksWithNoReceiver) {
    auto* money = PickUp<MoneyBoost>(Vec3(-20.f, 0.f, 0.f));
    // Set by hand, while the explode value keeps its default, so the test covers both a changed
    // and an unchanged field.
    money->moneyMultiplier = 3.f;
    auto* explode = PickUp<ExplodeBoost>(Vec3(20.f, 0.f, 0.f));
    EXPECT_FLOAT_EQ(explode->explodeMultiplier, 1.2f);
    float gotMoney = 0.f, gotExplode = 0.f;
    {
        Subscription a(CollectablesActions::OnMoneyBoostCollect, [&](float v) { gotMoney = v; });
        Subscription b(CollectablesActions::OnExplodeBoostCollect, [&](float v) { gotExplode = v; });
        GameObject* d1 = Driver(kPlayerLayer);
        // Driver starts at x = 0, so each body is moved in front of its own pick-up before time
        // runs. The pick-ups are 40 units apart, so neither body meets the other's.
        d1->transform().SetPosition(Vec3(-20.f, 0.f, -5.f));
        GameObject* d2 = Driver(kPlayerLayer);
        d2->transform().SetPosition(Vec3(20.f, 0.f, -5.f));
        RealSeconds(1.0);
    }
    EXPECT_FLOAT_EQ(gotMoney, 3.f);
    EXPECT_FLOAT_EQ(gotExplode, 1.2f);

    // No receiver: still collected, hidden and played; the boost is simply lost.
    auto* speed = PickUp<SpeedBoost>(Vec3(0.f, 0.f, 40.f));
    GameObject* d3 = Driver(kPlayerLayer);
    d3->transform().SetPosition(Vec3(0.f, 0.f, 35.f));
    RealSeconds(1.0);
    EXPECT_TRUE(speed->IsCollected());
    EXPECT_FALSE(visual->activeSelf());
}

TEST_F(CollectablesTest, ASpeedPickUpBoostsThePlayerCar) {
    MakeGround();
    PlayerCar p;
    MakePlayerCar(p, Vec3(0.f, 0.f, -5.f));
    // No test subscription here: the car itself receives the boost.
    PickUp<SpeedBoost>(Vec3(0.f));
    CarActions::isTouchingScreen = true;
    ASSERT_TRUE(FramesUntil([&] { return p.car->speedUpCounter == 1; }, 300));
    EXPECT_FLOAT_EQ(p.car->MaxSpeed(), 30.f);
    EXPECT_FLOAT_EQ(p.car->acceleration, 30.f);
}

}  // namespace
}  // namespace pileup::cartraffic
