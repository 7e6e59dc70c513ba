// Physics steps of N driving boxes on a ground, through our layer (one engine frame = one fixed
// step: driving components, transform sync, Bullet, write-back, contacts) against raw Bullet
// stepping the same bodies with the same driving. Both run interleaved in one loop; the line
// reports both times and their ratio. Also: taking and returning 1000 pooled physics cars.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/ObjectPool.h"
#include "platform/core/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsInternal.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace {

using namespace pileup;

// Times the physics layer against bare Bullet: OurScene and RawScene build the same boxes, ground
// and driving, and Run steps them in turn and reports the ratio. Both take placement from GridPos,
// direction from Heading and sizes, speed and step from the constants here, so a change to those
// reaches both sides, while a change to one scene's own setup must be repeated in the other.
// OurScene lives in the global Engine, which its constructor resets, so two cannot exist at once.
// PoolTakeReturn1000 stands apart and times activation without stepping.
constexpr float kDt = 0.02f;
constexpr float kSpeed = 6.f;
constexpr float kTurn = 0.8f;       // rad/s: each box drives a circle of about 7.5 m
constexpr float kSpacing = 8.f;     // so neighbours meet now and then
const Vec3 kHalf(1.f, 0.75f, 2.f);  // a car-sized box

// Lays n boxes on a square grid around the origin, ceil(sqrt(n)) columns wide. For n = 50 that is
// 8 columns and off = 28, so box 0 stands at x, z = -28, -28 and box 9 at -20, -20. The height is
// half a box, which rests it on the ground's top at y = 0.
Vec3 GridPos(int i, int n) {
    int cols = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(n))));
    float off = (cols - 1) * kSpacing * 0.5f;
    return Vec3((i % cols) * kSpacing - off, kHalf.y, (i / cols) * kSpacing - off);
}

// Unit direction at time t. The 0.7 rad offset per index matters: boxes with one shared heading
// would move in parallel and never meet.
Vec3 Heading(int i, double t) {
    double a = t * kTurn + i * 0.7;
    return Vec3(static_cast<float>(std::sin(a)), 0.f, static_cast<float>(std::cos(a)));
}

// Drives like a civilian: lateral and forward velocity set every step, vertical left to physics.
class Driver : public Component {
public:
    explicit Driver(int i) : index(i) {}
    // Looked up once and used unchecked in FixedUpdate, so the Rigidbody must be added before the
    // Driver.
    void Awake() override { body = GetComponent<Rigidbody>(); }
    void FixedUpdate() override {
        Vec3 h = Heading(index, Time::fixedTimeAsDouble()) * kSpeed;
        body->SetVelocity(Vec3(h.x, body->velocity().y, h.z));
    }
    int index;
    Rigidbody* body = nullptr;
};

// A car as the game builds it: the body on the root, its boxes on a child holder.
const Vec3 kCabinHalf(0.8f, 0.4f, 1.f);
// The cabin's underside is at 1.15 - 0.4 = 0.75, flush with the top of the body box.
const Vec3 kCabinAt(0.f, 1.15f, -0.3f);

struct OurScene {
    explicit OurScene(int n, bool compound = false) {
        Engine::Get().ResetForTests();
        Log::SetEcho(false);
        // The clock must tick by exactly kDt: with a 1/60 s tick some frames would have no fixed
        // step to run, and the times could not be set against RawScene's.
        Time::SetClock(std::make_unique<SimulatedClock>(kDt));
        Physics::Init();
        GameObject* ground = GameObject::Create("ground");
        ground->transform().SetPosition(Vec3(0, -0.5f, 0));
        // SetSize takes full extents, so this slab matches RawScene's half extents of 200, 0.5,
        // 200, and its top lies at y = 0.
        ground->AddComponent<BoxCollider>()->SetSize(Vec3(400, 1, 400));
        for (int i = 0; i < n; ++i) {
            GameObject* car = GameObject::Create("car");
            car->transform().SetPosition(GridPos(i, n));
            if (compound) {
                GameObject* holder = GameObject::Create("colliders", &car->transform());
                holder->AddComponent<BoxCollider>()->SetSize(kHalf * 2.f);
                auto* cabin = holder->AddComponent<BoxCollider>();
                cabin->SetCenter(kCabinAt);
                cabin->SetSize(kCabinHalf * 2.f);
            } else {
                car->AddComponent<BoxCollider>()->SetSize(kHalf * 2.f);
            }
            car->AddComponent<Rigidbody>();
            car->AddComponent<Driver>(i);
        }
    }
    ~OurScene() { Engine::Get().ResetForTests(); }
    void Step() { Engine::Get().Frame(); }
};

// Member order matters: the world keeps pointers to the four objects above it, so they must be
// built before it and destroyed after it. Shapes come before bodies so that they outlive the
// bodies using them.
struct RawScene {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape groundShape{btVector3(200, 0.5f, 200)};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::unique_ptr<btRigidBody> ground;
    double time = 0.0;

    explicit RawScene(int n, bool compound = false) {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.setForceUpdateAllAabbs(false);
        detail::ConfigureSolver(world);
        btRigidBody::btRigidBodyConstructionInfo gi(0, nullptr, &groundShape);
        ground = std::make_unique<btRigidBody>(gi);
        // Placed before it is added, because the world takes the bounding box on adding, and with
        // forced updates off it does not refresh that of a static body.
        ground->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
        world.addRigidBody(ground.get());
        // The same angular damping our layer derives from the default angular drag.
        float angDamp = 1.f - std::pow(1.f + 0.05f * kDt, -1.f / kDt);
        for (int i = 0; i < n; ++i) {
            shapes.push_back(std::make_unique<btBoxShape>(detail::ToBt(kHalf)));
            btCollisionShape* shape = shapes.back().get();
            if (compound) {
                shapes.push_back(std::make_unique<btBoxShape>(detail::ToBt(kCabinHalf)));
                auto c = std::make_unique<btCompoundShape>(true, 2);
                c->addChildShape(btTransform::getIdentity(), shape);
                c->addChildShape(btTransform(btQuaternion::getIdentity(), detail::ToBt(kCabinAt)), shapes.back().get());
                shape = c.get();
                // A btCompoundShape does not own its children, so the vector holds all three
                // shapes. The raw pointers stay good when it grows, since only the unique_ptrs
                // move.
                shapes.push_back(std::move(c));
            }
            btVector3 inertia;
            shape->calculateLocalInertia(1.f, inertia);
            btRigidBody::btRigidBodyConstructionInfo ci(1.f, nullptr, shape, inertia);
            bodies.push_back(std::make_unique<btRigidBody>(ci));
            btRigidBody* b = bodies.back().get();
            b->setWorldTransform(btTransform(btQuaternion::getIdentity(), detail::ToBt(GridPos(i, n))));
            // Bullet scales spin by (1 - damping)^dt each step. Here angDamp is about 0.049, and
            // 0.951^0.02 comes to 1 / 1.001, the factor for a drag of 0.05 over one 0.02 s step.
            b->setDamping(0.f, angDamp);
            world.addRigidBody(b);
        }
    }
    ~RawScene() {
        // The bodies are destroyed before the world, so they have to leave it first or it would
        // hold dangling pointers.
        for (auto& b : bodies) world.removeRigidBody(b.get());
        world.removeRigidBody(ground.get());
    }
    void Step() {
        time += kDt;
        for (size_t i = 0; i < bodies.size(); ++i) {
            btRigidBody* b = bodies[i].get();
            Vec3 h = Heading(static_cast<int>(i), time) * kSpeed;
            b->setLinearVelocity(btVector3(h.x, b->getLinearVelocity().y(), h.z));
            // Setting a velocity does not wake a sleeping body; without this a box that dozed off
            // would stay put.
            b->activate();
        }
        // Time step and fixed step are equal, so each call runs one substep with nothing left over
        // to interpolate.
        world.stepSimulation(kDt, 1, kDt);
    }
};

void Run(benchmark::State& state, bool compound) {
    const int n = static_cast<int>(state.range(0));
    OurScene ours(n, compound);
    RawScene raw(n, compound);
    for (int i = 0; i < 100; ++i) {  // settle on the ground
        ours.Step();
        raw.Step();
    }
    using Clock = std::chrono::steady_clock;
    double oursSec = 0, rawSec = 0, worst = 0;
    int64_t steps = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        raw.Step();
        auto t1 = Clock::now();
        ours.Step();
        auto t2 = Clock::now();
        double a = std::chrono::duration<double>(t2 - t1).count();
        oursSec += a;
        rawSec += std::chrono::duration<double>(t1 - t0).count();
        worst = std::max(worst, a);
        ++steps;
        // Only our step counts as the benchmark's time; raw Bullet's shows up in the counters
        // alone. MinTime is therefore measured in our steps, and the wall time is longer.
        state.SetIterationTime(a);
    }
    state.counters["ours_ms"] = oursSec / static_cast<double>(steps) * 1e3;
    state.counters["raw_ms"] = rawSec / static_cast<double>(steps) * 1e3;
    state.counters["worst_ms"] = worst * 1e3;
    state.counters["ratio"] = rawSec > 0 ? oursSec / rawSec : 0.0;
    // Read while ours is still alive, as its destructor resets the engine.
    state.counters["pairs"] = PhysicsWorld::Get().touchingPairCount();
}
void PhysicsStep(benchmark::State& state) { Run(state, false); }
void PhysicsStepCompoundCars(benchmark::State& state) { Run(state, true); }
BENCHMARK(PhysicsStepCompoundCars)->Arg(400)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(PhysicsStep)->Arg(50)->Arg(200)->Arg(400)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Taking 1000 pooled cars (activate, place, join the world) and returning them.
void PoolTakeReturn1000(benchmark::State& state) {
    Engine::Get().ResetForTests();
    Log::SetEcho(false);
    Physics::Init();
    int made = 0;
    ObjectPool<GameObject*> pool(
        [&] {
            GameObject* car = GameObject::Create("civilian");
            GameObject* holder = GameObject::Create("colliders", &car->transform());
            holder->AddComponent<BoxCollider>()->SetSize(kHalf * 2.f);
            car->AddComponent<Rigidbody>();
            // New cars start inactive, so the take callback activates them just as it does
            // returned ones.
            car->SetActive(false);
            ++made;
            return car;
        },
        [](GameObject* g) { g->SetActive(true); }, [](GameObject* g) { g->SetActive(false); }, nullptr, false, 1000, 1000);
    std::vector<GameObject*> taken;
    // Room for all 1000 up front, and clear() keeps it, so the timed loop never reallocates.
    taken.reserve(1000);
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            GameObject* g = pool.Get();
            g->transform().SetPosition(GridPos(i, 1000));
            taken.push_back(g);
        }
        Physics::SyncTransforms();  // the bodies are really in the world now
        for (GameObject* g : taken) pool.Release(g);
        taken.clear();
        // Keeps any work the returns leave for the sync inside this iteration instead of adding it
        // to the next one's takes.
        Physics::SyncTransforms();
    }
    // Counts cars built, not taken: 1000 means later iterations reused the first one's.
    state.counters["cars"] = made;
    Engine::Get().ResetForTests();
}
BENCHMARK(PoolTakeReturn1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
