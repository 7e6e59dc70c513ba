// The engine system and the Bullet world's lifetime; the world's other jobs live in
// PhysicsWorldObjects.cpp, PhysicsWorldBuild.cpp, PhysicsWorldStep.cpp and PhysicsWorldContacts.cpp.
#include "platform/physics/PhysicsWorld.h"

#include "platform/core/Log.h"
#include "platform/physics/PhysicsInternal.h"

namespace pileup {

// ---- the engine system ----

PhysicsWorld& PhysicsWorld::Get() {
    static PhysicsWorld w;
    return w;
}

PhysicsWorld::PhysicsWorld() : EngineSystem(SystemSlot::Physics) { Engine::Get().AddSystem(this); }

void PhysicsWorld::OnFixedStep(float dt) { detail::PhysicsImpl::Get().Step(dt); }

void PhysicsWorld::OnReset() {
    Physics::autoSyncTransforms = false;
    if (auto* p = detail::PhysicsImpl::Current()) p->Reset();
}

int PhysicsWorld::bodyCount() const { return static_cast<int>(detail::PhysicsImpl::Get().bodies.size()); }
int PhysicsWorld::colliderCount() const { return detail::PhysicsImpl::Get().colliders; }
int PhysicsWorld::touchingPairCount() const { return detail::PhysicsImpl::Get().touching; }
int PhysicsWorld::rebuildCount() const { return detail::PhysicsImpl::Get().rebuilds; }

namespace detail {

namespace {

PhysicsImpl*& Slot() {
    static PhysicsImpl* p = nullptr;  // left alive at exit: scene objects may outlive statics
    return p;
}
PhysicsImpl* gCurrent = nullptr;  // Bullet's contact callbacks are global

void OnContactStarted(btPersistentManifold* const& m) {
    if (gCurrent) gCurrent->ContactStarted(m);
}
void OnContactEnded(btPersistentManifold* const& m) {
    if (gCurrent) gCurrent->ContactEnded(m);
}

PhysObject* ObjectOf(const void* clientObject) {
    return static_cast<PhysObject*>(static_cast<const btCollisionObject*>(clientObject)->getUserPointer());
}

// Groups keep statics from meeting statics; a body never meets the triggers riding on it.
struct OverlapFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) || !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        const PhysObject* o0 = ObjectOf(p0->m_clientObject);
        const PhysObject* o1 = ObjectOf(p1->m_clientObject);
        if (!o0 || !o1) return true;
        return !(o0->rb && o0->rb == o1->rb);
    }
};

}  // namespace

btVector3 VelocityOf(const btCollisionObject* co) {
    if (const btRigidBody* b = btRigidBody::upcast(co)) return b->getLinearVelocity();
    return btVector3(0, 0, 0);
}

void ConfigureSolver(btDiscreteDynamicsWorld& w) {
    // Push overlaps apart by position only: a deep crash must not bounce cars back out of the touch.
    w.getSolverInfo().m_splitImpulse = true;
    w.getSolverInfo().m_splitImpulsePenetrationThreshold = 1e9f;
}

PhysicsImpl& Use() {
    PhysicsWorld::Get();
    return PhysicsImpl::Get();
}

PhysicsImpl* PhysicsImpl::Current() { return Slot(); }

PhysicsImpl& PhysicsImpl::Get() {
    PhysicsImpl*& p = Slot();
    if (!p) {
        p = new PhysicsImpl;
    } else if (p->resetPending) {
        // A fresh Bullet world per test keeps runs deterministic; wait until the old one is empty.
        p->Sync();
        if (p->colliders == 0 && p->bodies.empty() && p->others.empty()) {
            delete p;
            p = new PhysicsImpl;
        }
    }
    return *p;
}

PhysicsImpl::PhysicsImpl() : dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config) {
    world.setGravity(ToBt(gravity));
    world.setForceUpdateAllAabbs(false);  // statics get their boxes updated when they move
    ConfigureSolver(world);
    filter = std::make_unique<OverlapFilter>();
    world.getPairCache()->setOverlapFilterCallback(filter.get());
    gContactStartedCallback = &OnContactStarted;
    gContactEndedCallback = &OnContactEnded;
    gCurrent = this;
}

PhysicsImpl::~PhysicsImpl() {
    gCurrent = nullptr;  // no pair bookkeeping while tearing down
    for (auto* list : {&bodies, &others})
        while (!list->empty()) FreeObject(list->back());
}

void PhysicsImpl::Reset() {
    gravity = Vec3(0.f, -9.81f, 0.f);
    world.setGravity(ToBt(gravity));
    warned = 0;
    resetPending = true;
}

void PhysicsImpl::WarnOnce(uint8_t kind, const char* text) {
    if (warned & kind) return;
    warned |= kind;
    Log::Warning(text);
}
}  // namespace detail
}  // namespace pileup
