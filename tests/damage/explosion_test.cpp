/*
 * Sets off car explosions in small scenes built by hand and checks what they leave behind:
 * exploded flags, switched-off components, added colliders, layers, loosened parts and the cars
 * reached next. A test places a player and civilians, runs a frame so the cars register, triggers
 * the blast through Explode, the UI button or a key, then steps frames or real seconds, since the
 * chain from car to car is delayed. The fixture owns the UI objects. Tests that build new cars for
 * each table row share the static civilian list, so they end a row with Clear.
 */
#include <glm/geometric.hpp>

#include "DamageRig.h"
#include "car/CollectablesActions.h"
#include "platform/core/Input.h"
#include "platform/core/Routine.h"
#include "platform/core/Time.h"

namespace pileup {
namespace {

using namespace damagetest;

class ExplosionTest : public DamageTest {
protected:
    CarExplosionUIHandler* ui = nullptr;
    GameObject* button = nullptr;
    GameObject* circle = nullptr;

    // Button and circle start hidden, so finding them active later proves that
    // ActivateButtonObject showed them.
    void SetUp() override {
        DamageTest::SetUp();
        auto* canvas = GameObject::Create("Canvas");
        ui = canvas->AddComponent<CarExplosionUIHandler>();
        button = GameObject::Create("ExplodeButton", &canvas->transform());
        circle = GameObject::Create("ExplosionCircle");
        button->SetActive(false);
        circle->SetActive(false);
        ui->buttonObject = button;
        ui->explosionCircle = circle;
    }
    // Cars without bodies of their own (the parts that come loose still get theirs).
    CarRig PlayerAt(Vec3 p) {
        CarOptions s;
        s.civilian = false;
        s.body = false;
        s.position = p;
        return Car(s);
    }
    // With withExplosion false the car is still placed as a civilian but has no explosion
    // component, which the skip test needs.
    CarRig CivilianAt(Vec3 p, bool withExplosion = true) {
        CarOptions s;
        s.body = false;
        s.explosion = withExplosion;
        return Civilian(p, s);
    }
    // Removes the cars of one table row, with the parts that came loose.
    void Clear(std::initializer_list<CarRig*> cars) {
        // Loosened parts have left the car's hierarchy, so destroying the root alone would leave
        // them in the scene for the next row.
        for (CarRig* c : cars) {
            Destroy(c->root);
            for (GameObject* p : c->parts) Destroy(p);
        }
        // The list is static and outlives the cars. Emptying it keeps the next row's blast from
        // walking over entries of destroyed ones.
        TrafficManager::civilianList.clear();
        // Destruction takes effect at the end of a frame, so one must pass before new cars are
        // built.
        Frames(1);
    }
    // Frames until the car explodes, counted from now, rounded to 60 when it took 60 or 61.
    static int FramesUntil(CarExplosionController* e) {
        int n = 0;
        // The cap of 500 keeps a car that stays whole from hanging the test: 500 comes back and
        // the caller's comparison with 60 fails.
        while (!e->hasExploded && n < 500) {
            Frames(1);
            ++n;
        }
        return n == 61 ? 60 : n;
    }
    static int BoxCollidersOn(GameObject* go) { return static_cast<int>(go->GetComponents<BoxCollider>().size()); }
};

TEST_F(ExplosionTest, ReachFollowsTheExplodeStatAndTheLastPickUp) {
    CarRig player = PlayerAt(Vec3(0.f));
    Frames(1);
    ASSERT_EQ(ui->playerCarExplosionController.get(), player.explosion) << "the player car registers on its first frame";
    // Reach is the stat times the square root of the boost: 4 * sqrt(1.2) = 4.3817805 and 2 *
    // sqrt(4) = 4. The last row returns to boost 1 and gives 3, which could not happen if boosts
    // piled up.
    struct Row {
        float stat, boost, reach;
    } rows[] = {{4.f, 1.f, 4.f}, {4.f, 1.2f, 4.3817805f}, {2.f, 4.f, 4.f}, {3.f, 1.f, 3.f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.stat << " x " << r.boost);
        SetExplodeStat(r.stat);
        CollectablesActions::OnExplodeBoostCollect.Raise(r.boost);  // replaces the previous boost
        EXPECT_FLOAT_EQ(player.explosion->ExplosionRadius(), r.reach);
        ui->ActivateButtonObject();
        EXPECT_TRUE(button->activeSelf());
        EXPECT_TRUE(circle->activeSelf());
        // The circle is scaled to the diameter, so a reach of 4 gives a scale of 8.
        EXPECT_FLOAT_EQ(circle->transform().localScale().x, 2.f * r.reach);
        EXPECT_FLOAT_EQ(circle->transform().localScale().z, 2.f * r.reach);
    }
    // The boost is still 1 from the last row, so a stat of 5 gives a reach of 5 and a scale of 10.
    SetExplodeStat(5.f);
    ui->ActivateButtonObject(false);
    EXPECT_FALSE(button->activeSelf());
    EXPECT_FALSE(circle->activeSelf());
    EXPECT_FLOAT_EQ(circle->transform().localScale().y, 10.f) << "resized on hide too";
}

TEST_F(ExplosionTest, CivilianExactlyAtTheReachIsNotSetOff) {
    struct Row {
        float distance, boost;
        bool setOff;
    } rows[] = {{3.99f, 1.f, true}, {4.f, 1.f, false}, {4.38f, 1.2f, true}, {4.39f, 1.2f, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.distance << " x " << r.boost);
        CarRig player = PlayerAt(Vec3(0.f));
        CarRig civ = CivilianAt(Vec3(0.f, 0.f, r.distance));
        Frames(1);
        player.explosion->OnCollectExplosionBoost(r.boost);
        player.explosion->Explode();
        EXPECT_EQ(civ.explosion->hasExploded, r.setOff);
        Clear({&player, &civ});
    }
}

TEST_F(ExplosionTest, PressSetsOffTheFirstRingAtOnceAndTheNextEveryRealSecond) {
    // Slow motion must not stretch the chain. If the wait followed scaled time, 0.5 would need
    // about 120 frames and 0.1 about 600, beyond the cap in FramesUntil.
    for (float scale : {1.f, 0.5f, 0.1f}) {
        SCOPED_TRACE(scale);
        CarRig player = PlayerAt(Vec3(0.f));
        // Cars stand 3 apart with a reach of 4, so each blast gets to its direct neighbour but not
        // to the one 6 away. That makes the chain run player, a, b, c.
        CarRig a = CivilianAt(Vec3(3.f, 0.f, 0.f));
        CarRig b = CivilianAt(Vec3(6.f, 0.f, 0.f));
        CarRig c = CivilianAt(Vec3(9.f, 0.f, 0.f));
        Frames(1);
        Time::SetTimeScale(scale);
        ui->ActivateButtonObject();
        ui->OnExplodeButtonPress();
        EXPECT_TRUE(ui->hasExploded);
        EXPECT_FALSE(button->activeSelf());
        EXPECT_FALSE(circle->activeSelf());
        EXPECT_TRUE(player.explosion->hasExploded);
        EXPECT_TRUE(a.explosion->hasExploded) << "in reach of the player: before the press returns";
        EXPECT_TRUE(a.damage->isExploded);
        // Each later ring one real second (60 frames of 1/60 s, give or take the frame the wait ends on).
        EXPECT_EQ(FramesUntil(b.explosion), 60);
        // The wait for c starts only when b goes off, so c must still be whole here.
        EXPECT_FALSE(c.explosion->hasExploded);
        EXPECT_EQ(FramesUntil(c.explosion), 60);
        Time::SetTimeScale(1.f);
        // The UI handler lives through the whole loop, unlike the cars, so its flag is reset by
        // hand before the next press.
        ui->hasExploded = false;
        Clear({&player, &a, &b, &c});
    }
}

TEST_F(ExplosionTest, TwoCiviliansInEachOthersReachExplodeOnce) {
    CarRig player = PlayerAt(Vec3(0.f));
    CarRig a = CivilianAt(Vec3(3.f, 0.f, 0.f));
    CarRig b = CivilianAt(Vec3(6.f, 0.f, 0.f));
    Frames(1);
    Log::Clear();
    player.explosion->Explode();
    // The repeated call must change nothing, as the collider, bonus and log counts below confirm.
    player.explosion->Explode();
    // Long enough for a to set off b after one second and for b's own delayed pass, which finds a
    // again, to finish.
    RealSeconds(4.0);
    for (CarRig* c : {&a, &b}) {
        EXPECT_TRUE(c->explosion->hasExploded);
        // A blast adds one box collider to the chassis, so a second run would show up as two.
        EXPECT_EQ(BoxCollidersOn(c->chassis), 1) << "the blast ran once";
        EXPECT_EQ(c->damage->EarnedMoney(), 100) << "the bonus counts once";
    }
    EXPECT_EQ(BoxCollidersOn(player.chassis), 1);
    // Each car checked each listed civilian once: the player 2, a 2 (itself included), b 2.
    EXPECT_EQ(Log::Count("Explosion radius:4"), 6);
}

TEST_F(ExplosionTest, CivilianWithoutAnExplosionComponentInPlaceIsSkipped) {
    CarRig player = PlayerAt(Vec3(0.f));
    // Well inside the reach of 4, so distance cannot be the reason it is passed over.
    CarRig bare = CivilianAt(Vec3(2.f, 0.f, 0.f), /*withExplosion*/ false);
    CarRig other = CivilianAt(Vec3(-2.f, 0.f, 0.f));
    TrafficManager::civilianList.push_back(nullptr);  // a car destroyed since it was listed
    Frames(1);
    player.explosion->Explode();
    EXPECT_TRUE(other.explosion->hasExploded);
    EXPECT_TRUE(bare.civilian->enabled());
    RealSeconds(2.0);
    EXPECT_TRUE(bare.civilian->enabled());
    EXPECT_FALSE(bare.civilian->isExploded);
}

TEST_F(ExplosionTest, CarReturnedToThePoolAbandonsItsPendingChain) {
    CarRig player = PlayerAt(Vec3(0.f));
    CarRig a = CivilianAt(Vec3(3.f, 0.f, 0.f));
    CarRig b = CivilianAt(Vec3(6.f, 0.f, 0.f));
    Frames(1);
    player.explosion->Explode();
    // Half of the one-second wait: a has exploded, but its blast on b is still pending.
    RealSeconds(0.5);
    a.root->SetActive(false);  // what the pool's return does
    // Past the moment when b would have gone off. Deactivating a must have ended the wait that a
    // was running.
    RealSeconds(2.0);
    EXPECT_FALSE(b.explosion->hasExploded);
}

// The other way round: the neighbour the chain has reached goes back to the pool before its
// delayed blast comes due, and may already be out again on another stretch of road. The blast
// is dropped without an error: the car stays whole and sets off nobody from where it is.
TEST_F(ExplosionTest, ADelayedBlastOnACarBackInThePoolIsDropped) {
    for (bool outAgain : {false, true}) {
        SCOPED_TRACE(outAgain);
        CarRig player = PlayerAt(Vec3(0.f));
        CarRig a = CivilianAt(Vec3(3.f, 0.f, 0.f));
        CarRig b = CivilianAt(Vec3(6.f, 0.f, 0.f));
        CarRig c = CivilianAt(Vec3(9.f, 0.f, 0.f));
        // Placed 3 from the point at z = 200 where b reappears, so it would be caught if b's old
        // blast still went off there.
        CarRig far = CivilianAt(Vec3(0.f, 0.f, 203.f));
        Frames(1);
        Log::Clear();
        player.explosion->Explode();
        ASSERT_TRUE(a.explosion->hasExploded);
        RealSeconds(0.5);
        b.root->SetActive(false);  // what the pool's return does
        // Being inactive does not take a car off the list, so the test removes the entry itself,
        // as a returned car must not be found by later passes.
        std::erase(TrafficManager::civilianList, &b.root->transform());
        if (outAgain) {  // and its next take, at a spawn point far ahead
            b.root->transform().SetPosition(Vec3(0.f, 0.f, 200.f));
            b.root->SetActive(true);
            TrafficManager::civilianList.emplace_back(&b.root->transform());
        }
        // Covers the half second left of b's wait and another second in which b could have passed
        // the blast on to c or far.
        RealSeconds(3.0);
        EXPECT_FALSE(b.explosion->hasExploded);
        EXPECT_FALSE(b.civilian->isExploded);
        EXPECT_FALSE(b.damage->isExploded);
        EXPECT_FALSE(c.explosion->hasExploded) << "reached only through the pooled car";
        EXPECT_FALSE(far.explosion->hasExploded) << "next to where the pooled car came out again";
        for (const LogLine& l : Log::Lines()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
        Clear({&player, &a, &b, &c, &far});
    }
}

TEST_F(ExplosionTest, BlastStripsTheCarAndLoosensItsParts) {
    CarOptions s;
    s.position = Vec3(0.f, 5.f, 0.f);
    CarRig civ = Civilian(s.position, s);
    // An inactive child shows that the layer change covers the whole hierarchy and not just active
    // objects.
    auto* hidden = GameObject::Create("Hidden", &civ.holder->transform());
    hidden->SetActive(false);
    Frames(1);
    ASSERT_TRUE(civ.body);
    civ.explosion->bodiesToDisable.push_back(civ.body);
    Collider* box = civ.explosion->collidersToDisable[0].get();
    // Taken before the blast, because detaching a part must convert its local position into the
    // same world position.
    const Vec3 bumperWorld = civ.parts[1]->transform().position();
    civ.explosion->Explode();
    EXPECT_TRUE(civ.civilian->isExploded);
    EXPECT_FALSE(civ.civilian->enabled()) << "the first-crash reaction ran";
    EXPECT_FALSE(civ.wheels->enabled());
    EXPECT_FALSE(civ.deformer->enabled());
    EXPECT_FALSE(box->enabled());
    for (GameObject* go : {civ.root, civ.holder, civ.model, civ.colliders, civ.fx, hidden})
        EXPECT_EQ(go->layer(), kWrecked) << go->name;
    EXPECT_EQ(BoxCollidersOn(civ.chassis), 1);
    EXPECT_EQ(BoxCollidersOn(civ.parts[0]), 1);
    EXPECT_NE(civ.parts[1]->GetComponent<Rigidbody>(), nullptr);
    EXPECT_EQ(civ.parts[1]->transform().parent(), nullptr);
    EXPECT_LT(glm::length(civ.parts[1]->transform().position() - bumperWorld), 1e-5f) << "keeps its world position";
    // The listed body is destroyed at the end of the frame, so it can only be checked as gone
    // after this.
    Frames(1);
    EXPECT_EQ(civ.root->GetComponent<Rigidbody>(), nullptr) << "listed bodies are destroyed";
}

TEST_F(ExplosionTest, PlayerBlastSwitchesOffDrivingAndDenting) {
    CarRig player = PlayerAt(Vec3(0.f));
    Frames(1);
    player.explosion->Explode();
    EXPECT_FALSE(player.player->enabled());
    EXPECT_FALSE(player.controller->enabled());
    EXPECT_FALSE(player.deformer->enabled());
    // Unlike a civilian, whose whole hierarchy moves to kWrecked, the player's model and colliders
    // end up on kPlayer.
    EXPECT_EQ(player.model->layer(), kPlayer);
    EXPECT_EQ(player.colliders->layer(), kPlayer);
    EXPECT_TRUE(player.damage->isExploded);
}

TEST_F(ExplosionTest, AfterAPhysicsStepAndAFrameTheBlastPlaysAndPushesBodiesAround) {
    CarRig player = PlayerAt(Vec3(0.f));
    auto* crate = GameObject::Create("Crate");
    crate->transform().SetPosition(Vec3(2.f, 0.f, 0.f));
    crate->AddComponent<BoxCollider>();
    auto* crateBody = crate->AddComponent<Rigidbody>();
    // Without gravity, any velocity the crates gain has to come from the blast.
    crateBody->SetUseGravity(false);
    auto* far = GameObject::Create("FarCrate");
    far->transform().SetPosition(Vec3(20.f, 0.f, 0.f));
    far->AddComponent<BoxCollider>();
    auto* farBody = far->AddComponent<Rigidbody>();
    farBody->SetUseGravity(false);
    Frames(1);
    player.explosion->Explode();
    EXPECT_FALSE(player.particles->isPlaying());
    const int64_t steps = Time::fixedStepCount();
    // A rendered frame need not contain a physics step, so the test polls for up to five frames
    // instead of expecting an exact one.
    for (int i = 0; i < 5 && !player.particles->isPlaying(); ++i) Frames(1);
    ASSERT_TRUE(player.particles->isPlaying());
    EXPECT_GT(Time::fixedStepCount(), steps) << "not before the next physics step";
    Frames(3);
    EXPECT_GT(crateBody->velocity().x, 0.f) << "pushed away from the blast";
    EXPECT_EQ(farBody->velocity(), Vec3(0.f)) << "beyond the radius";
}

TEST_F(ExplosionTest, HardHitBreaksLooseThePartsNearTheContact) {
    struct Row {
        float speed;
        bool door;
    } rows[] = {{2.f, false}, {3.f, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.speed);
        CarRig c = CivilianAt(Vec3(0.f));
        Frames(1);
        const Vec3 doorWorld = c.parts[0]->transform().position();
        c.split->Hit(r.speed, Vec3(1.f, 0.5f, 0.5f));  // door 0.5 away, bumper 2.24 away
        EXPECT_EQ(c.parts[0]->transform().parent() == nullptr, r.door);
        EXPECT_EQ(c.parts[0]->GetComponent<Rigidbody>() != nullptr, r.door);
        EXPECT_EQ(BoxCollidersOn(c.parts[0]), r.door ? 1 : 0);
        EXPECT_LT(glm::length(c.parts[0]->transform().position() - doorWorld), 1e-5f);
        EXPECT_EQ(c.parts[1]->transform().parent(), &c.model->transform());
        EXPECT_FALSE(c.explosion->hasExploded);
        Clear({&c});
    }
}

TEST_F(ExplosionTest, SpaceKeySetsOffTheCiviliansAroundThePlayerOnly) {
    CarRig player = PlayerAt(Vec3(0.f));
    CarRig a = CivilianAt(Vec3(3.f, 0.f, 0.f));
    Frames(1);
    // The key is held for exactly one frame. It sets off the neighbours directly, so the player's
    // own flag stays false.
    Input::SetKey(Key::Space, true);
    Frames(1);
    Input::SetKey(Key::Space, false);
    EXPECT_TRUE(a.explosion->hasExploded);
    EXPECT_FALSE(player.explosion->hasExploded);
}

}  // namespace
}  // namespace pileup
