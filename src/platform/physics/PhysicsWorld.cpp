#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/core/Time.h"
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

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Quat& q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }
bool Finite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

enum class ChainResult { Same, Moved, Rescaled, Broken };

// Compares the transforms between a collider and its body with what they were at placement.
ChainResult CheckChain(const ColliderState& s, const Transform* colliderTr, const Transform* bodyTr) {
    const Transform* t = colliderTr;
    bool moved = false;
    for (const ChainLink& link : s.chain) {
        if (t != link.t) return ChainResult::Broken;
        if (t->localScale() != link.scale) return ChainResult::Rescaled;
        if (t->localPosition() != link.pos || t->localRotation() != link.rot) moved = true;
        t = t->parent();
    }
    if (t != bodyTr) return ChainResult::Broken;
    return moved ? ChainResult::Moved : ChainResult::Same;
}

float DampingFor(float drag, float dt) {
    // Bullet scales velocity by (1 - d)^dt; this makes that 1 / (1 + drag * dt) per step.
    if (!(drag > 0.f) || !(dt > 0.f)) return 0.f;
    float d = 1.f - std::pow(1.f + drag * dt, -1.f / dt);
    return std::clamp(std::isfinite(d) ? d : 1.f, 0.f, 1.f);
}

constexpr int kMaskDynamic = kGroupDynamic | kGroupStatic | kGroupKinematic | kGroupTrigger | kGroupStaticTrigger;
constexpr int kMaskKinematic = kGroupDynamic | kGroupTrigger | kGroupStaticTrigger;
constexpr int kMaskStatic = kGroupDynamic | kGroupTrigger;
constexpr int kMaskTrigger = kMaskDynamic;
constexpr int kMaskStaticTrigger = kGroupDynamic | kGroupKinematic | kGroupTrigger;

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

// ---- objects ----

PhysObject* PhysicsImpl::NewObject(ObjKind kind) {
    auto* o = new PhysObject;
    o->kind = kind;
    auto& list = kind == ObjKind::Body ? bodies : others;
    o->listIndex = static_cast<int>(list.size());
    list.push_back(o);
    return o;
}

void PhysicsImpl::FreeObject(PhysObject* o) {
    if (o->inWorld) {
        if (o->kind == ObjKind::Body)
            world.removeRigidBody(o->body());
        else
            world.removeCollisionObject(o->object.get());
        o->inWorld = false;
    }
    auto& list = o->kind == ObjKind::Body ? bodies : others;
    size_t i = static_cast<size_t>(o->listIndex);
    if (i < list.size() && list[i] == o) {
        list[i] = list.back();
        list[i]->listIndex = static_cast<int>(i);
        list.pop_back();
    }
    delete o;
}

void PhysicsImpl::MarkDirty(Collider* c) {
    ColliderState& s = State(c);
    if (s.queued) return;
    s.queued = true;
    dirtyColliders.push_back(c);
}

void PhysicsImpl::MarkDirty(PhysObject* o) {
    if (o->queued) return;
    o->queued = true;
    dirtyObjects.push_back(o);
}

Rigidbody* PhysicsImpl::FindBody(const GameObject* go) const {
    if (bodyByObject.empty()) return nullptr;
    for (const Transform* t = go ? &go->transform() : nullptr; t; t = t->parent()) {
        auto it = bodyByObject.find(t->gameObject());
        if (it != bodyByObject.end()) return it->second;
    }
    return nullptr;
}

// ---- component notifications ----

void PhysicsImpl::ColliderEnabled(Collider* c) {
    ColliderState& s = State(c);
    if (s.registered) return;
    s.registered = true;
    ++colliders;
    MarkDirty(c);
}

void PhysicsImpl::ColliderDisabled(Collider* c) {
    ColliderState& s = State(c);
    if (!s.registered) return;
    s.registered = false;
    --colliders;
    DropPairs(c);
    if (s.queued) {
        dirtyColliders.erase(std::remove(dirtyColliders.begin(), dirtyColliders.end(), c), dirtyColliders.end());
        s.queued = false;
    }
    Detach(c);
}

void PhysicsImpl::ColliderChanged(Collider* c) {
    if (State(c).registered) MarkDirty(c);
}

void PhysicsImpl::BodyEnabled(Rigidbody* rb) {
    GameObject* go = rb->gameObject();
    if (rb->obj_) return;
    if (bodyByObject.count(go)) {
        Log::Error("A game object can have only one Rigidbody; the second one is ignored");
        return;
    }
    PhysObject* o = NewObject(ObjKind::Body);
    btRigidBody::btRigidBodyConstructionInfo ci(rb->mass_, nullptr, &emptyShape, btVector3(0, 0, 0));
    auto body = std::make_unique<btRigidBody>(ci);
    body->setUserPointer(o);
    body->setLinearVelocity(ToBt(rb->pendingVelocity_));
    body->setAngularVelocity(ToBt(rb->pendingAngular_));
    rb->pendingVelocity_ = rb->pendingAngular_ = Vec3(0.f);
    o->object = std::move(body);
    o->rb = rb;
    rb->obj_ = o;
    bodyByObject[go] = rb;
    MarkDirty(o);
    // Colliders below now belong to the nearest body.
    for (Collider* c : go->GetComponentsInChildren<Collider>())
        if (State(c).registered) MarkDirty(c);
}

void PhysicsImpl::BodyDisabled(Rigidbody* rb) {
    PhysObject* o = rb->obj_;
    if (!o) return;
    auto it = bodyByObject.find(rb->gameObject());
    if (it != bodyByObject.end() && it->second == rb) bodyByObject.erase(it);
    for (Collider* c : o->colliders)
        if (c) MarkDirty(c);
    for (PhysObject* t : others)
        if (t->rb == rb) {
            t->rb = nullptr;
            if (!t->colliders.empty() && t->colliders[0]) MarkDirty(t->colliders[0]);
        }
    o->rb = nullptr;
    o->dead = true;
    MarkDirty(o);
    rb->obj_ = nullptr;
}

void PhysicsImpl::BodyChanged(Rigidbody* rb) {
    if (rb->obj_) MarkDirty(rb->obj_);
}

void PhysicsImpl::Detach(Collider* c) {
    ColliderState& s = State(c);
    PhysObject* o = s.obj;
    if (!o) return;
    size_t slot = static_cast<size_t>(s.slot);
    if (slot < o->colliders.size() && o->colliders[slot] == c) o->colliders[slot] = nullptr;
    if (o->kind != ObjKind::Body) o->dead = true;
    MarkDirty(o);
    s.obj = nullptr;
    s.slot = -1;
    s.chain.clear();
}

void PhysicsImpl::Resolve(Collider* c) {
    ColliderState& s = State(c);
    Rigidbody* rb = FindBody(c->gameObject());
    if (c->isTrigger()) {
        if (s.obj && s.obj->kind == ObjKind::Trigger && !s.obj->dead) {
            s.obj->rb = rb;
            MarkDirty(s.obj);
            return;
        }
        Detach(c);
        PhysObject* o = NewObject(ObjKind::Trigger);
        o->rb = rb;
        o->colliders.push_back(c);
        s.obj = o;
        s.slot = 0;
        MarkDirty(o);
    } else if (rb && rb->obj_) {
        PhysObject* bo = rb->obj_;
        if (s.obj == bo) {
            MarkDirty(bo);
            return;
        }
        Detach(c);
        bo->colliders.push_back(c);
        s.obj = bo;
        s.slot = static_cast<int>(bo->colliders.size()) - 1;
        MarkDirty(bo);
    } else {
        if (s.obj && s.obj->kind == ObjKind::Static && !s.obj->dead) {
            MarkDirty(s.obj);
            return;
        }
        Detach(c);
        PhysObject* o = NewObject(ObjKind::Static);
        o->colliders.push_back(c);
        s.obj = o;
        s.slot = 0;
        MarkDirty(o);
    }
}

// ---- building ----

void PhysicsImpl::Sync() {
    if (dirtyColliders.empty() && dirtyObjects.empty()) return;
    // Resolving only queues objects; colliders are not queued again meanwhile.
    for (size_t i = 0; i < dirtyColliders.size(); ++i) {
        Collider* c = dirtyColliders[i];
        State(c).queued = false;
        if (State(c).registered) Resolve(c);
    }
    dirtyColliders.clear();
    auto objs = std::move(dirtyObjects);
    dirtyObjects.clear();
    // Statics join the world before bodies: Bullet steps measurably faster in that order.
    std::stable_partition(objs.begin(), objs.end(), [](const PhysObject* o) { return o->kind != ObjKind::Body; });
    for (PhysObject* o : objs) {
        o->queued = false;
        Rebuild(o);
    }
}

void PhysicsImpl::Rebuild(PhysObject* o) {
    if (o->dead) {
        FreeObject(o);
        return;
    }
    if (o->kind == ObjKind::Body)
        RebuildBody(o);
    else
        RebuildSingle(o);
}

void PhysicsImpl::Place(Collider* c, const Transform* body, const Vec3& bodyPos, const Quat& bodyRot) {
    ColliderState& s = State(c);
    const Transform& ct = c->transform();
    Vec3 ls = ct.lossyScale();
    Vec3 he = HalfExtentsOf(c);
    if (!Finite(ls)) ls = Vec3(1.f);
    s.scale = ls;
    constexpr float kMin = 1e-4f;
    if (IsSphere(c)) {
        float r = std::abs(he.x) * std::max({std::abs(ls.x), std::abs(ls.y), std::abs(ls.z)});
        r = std::max(r, kMin);
        s.dims = btVector3(r, r, r);
    } else {
        s.dims = btVector3(std::max(std::abs(he.x * ls.x), kMin), std::max(std::abs(he.y * ls.y), kMin),
                           std::max(std::abs(he.z * ls.z), kMin));
    }
    Vec3 wp = ct.TransformPoint(CenterOf(c));
    Quat wq = ct.rotation();
    if (!Finite(wp) || !Finite(wq)) {
        WarnOnce(kWarnTransform, "Physics: a collider's transform is not finite; it is placed at the origin");
        wp = Vec3(0.f);
        wq = math::Identity();
    }
    s.chain.clear();
    if (body) {
        Quat inv = glm::conjugate(bodyRot);
        btTransform rel(ToBt(glm::normalize(inv * wq)), ToBt(inv * (wp - bodyPos)));
        if (s.obj && s.obj->kind == ObjKind::Trigger)
            s.ride = rel;
        else
            s.local = rel;
        for (const Transform* t = &ct; t && t != body; t = t->parent())
            s.chain.push_back({t, t->localPosition(), t->localRotation(), t->localScale()});
        s.colliderRev = ct.revision();
        s.bodyRev = body->revision();
    } else {
        s.ride = btTransform(ToBt(wq), ToBt(wp));  // a static pose in the world
    }
}

btCollisionShape* PhysicsImpl::MakeShape(const Collider* c, std::unique_ptr<btCollisionShape>& owner) {
    const ColliderState& s = State(c);
    if (IsSphere(c))
        owner = std::make_unique<btSphereShape>(s.dims.x());
    else
        owner = std::make_unique<btBoxShape>(s.dims);
    return owner.get();
}

void PhysicsImpl::UpdateMass(PhysObject* o) {
    btRigidBody* b = o->body();
    int flags = b->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    if (o->kinematic) {
        b->setMassProps(0, btVector3(0, 0, 0));
        b->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
    } else {
        float m = o->rb ? o->rb->mass_ : 1.f;
        btVector3 inertia(0, 0, 0);
        btCollisionShape* shape = b->getCollisionShape();
        if (shape && shape != &emptyShape) shape->calculateLocalInertia(m, inertia);
        if (shape == &emptyShape || !Finite(inertia)) inertia = btVector3(m, m, m) / 6.f;
        b->setMassProps(m, inertia);
        b->setCollisionFlags(flags);
    }
    b->updateInertiaTensor();
}

void PhysicsImpl::UpdateDamping(PhysObject* o, float dt) {
    if (!o->rb) return;
    o->body()->setDamping(DampingFor(o->rb->drag_, dt), DampingFor(o->rb->angularDrag_, dt));
}

void PhysicsImpl::ApplyBodySettings(PhysObject* o) {
    Rigidbody* rb = o->rb;
    if (!rb) return;
    btRigidBody* b = o->body();
    if (rb->useGravity_) {
        b->setFlags(b->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        b->setGravity(ToBt(gravity));
    } else {
        b->setFlags(b->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b->setGravity(btVector3(0, 0, 0));
    }
    UpdateDamping(o, dampingDt > 0.f ? dampingDt : Time::fixedDeltaTime());
    int c = rb->constraints_;
    b->setLinearFactor(
        btVector3(c & kFreezePositionX ? 0.f : 1.f, c & kFreezePositionY ? 0.f : 1.f, c & kFreezePositionZ ? 0.f : 1.f));
    b->setAngularFactor(
        btVector3(c & kFreezeRotationX ? 0.f : 1.f, c & kFreezeRotationY ? 0.f : 1.f, c & kFreezeRotationZ ? 0.f : 1.f));
}

void PhysicsImpl::RebuildBody(PhysObject* o) {
    ++rebuilds;
    Rigidbody* rb = o->rb;
    btRigidBody* b = o->body();
    if (o->inWorld) {
        world.removeRigidBody(b);
        o->inWorld = false;
    }
    size_t n = 0;
    for (Collider* c : o->colliders)
        if (c) {
            State(c).slot = static_cast<int>(n);
            o->colliders[n++] = c;
        }
    o->colliders.resize(n);

    Transform& bt = rb->transform();
    Vec3 bp = bt.position();
    Quat bq = bt.rotation();
    if (!Finite(bp) || !Finite(bq)) {
        WarnOnce(kWarnTransform, "Physics: a body's transform is not finite; the body keeps its last pose");
        bp = ToVec(b->getWorldTransform().getOrigin());
        bq = ToQuat(b->getWorldTransform().getRotation());
    }
    o->bodyScale = bt.lossyScale();

    b->setCollisionShape(&emptyShape);
    o->compound = nullptr;
    o->childShapes.clear();
    o->shape.reset();
    for (Collider* c : o->colliders) Place(c, &bt, bp, bq);

    btCollisionShape* shape = &emptyShape;
    if (n == 1 && o->colliders[0]->gameObject() == rb->gameObject() && CenterOf(o->colliders[0]) == Vec3(0.f)) {
        // The common case: one collider at the body's origin needs no compound.
        State(o->colliders[0]).local.setIdentity();
        State(o->colliders[0]).chain.clear();
        shape = MakeShape(o->colliders[0], o->shape);
    } else if (n > 0) {
        auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(n));
        for (Collider* c : o->colliders) {
            o->childShapes.emplace_back();
            compound->addChildShape(State(c).local, MakeShape(c, o->childShapes.back()));
        }
        o->compound = compound.get();
        o->shape = std::move(compound);
        shape = o->shape.get();
    }
    b->setCollisionShape(shape);
    o->kinematic = rb->isKinematic_;
    UpdateMass(o);
    ApplyBodySettings(o);
    btTransform wt(ToBt(bq), ToBt(bp));
    b->setWorldTransform(wt);
    b->setInterpolationWorldTransform(wt);
    int group = o->kinematic ? kGroupKinematic : kGroupDynamic;
    int mask = n == 0 ? 0 : (o->kinematic ? kMaskKinematic : kMaskDynamic);
    world.addRigidBody(b, group, mask);
    if (!rb->useGravity_ || o->kinematic) b->setGravity(btVector3(0, 0, 0));
    o->inWorld = true;
    if (o->kinematic) {
        b->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        b->forceActivationState(ACTIVE_TAG);
        b->setDeactivationTime(0);
    }
    bt.hasChanged = false;
    aabbStale = true;
}

void PhysicsImpl::RebuildSingle(PhysObject* o) {
    if (o->inWorld) {
        world.removeCollisionObject(o->object.get());
        o->inWorld = false;
    }
    Collider* c = o->colliders.empty() ? nullptr : o->colliders[0];
    if (!c) {
        FreeObject(o);
        return;
    }
    if (!o->object) {
        o->object = std::make_unique<btCollisionObject>();
        o->object->setUserPointer(o);
    }
    btCollisionObject* co = o->object.get();
    co->setCollisionShape(&emptyShape);
    o->shape.reset();
    ColliderState& s = State(c);
    Rigidbody* rider = o->kind == ObjKind::Trigger ? o->rb : nullptr;
    PhysObject* rideObj = rider ? rider->obj_ : nullptr;
    btTransform wt;
    if (rideObj) {
        Transform& bt = rider->transform();
        Place(c, &bt, bt.position(), bt.rotation());
        wt = rideObj->body()->getWorldTransform() * s.ride;
    } else {
        o->rb = nullptr;
        Place(c, nullptr, Vec3(0.f), math::Identity());
        wt = s.ride;
    }
    s.local.setIdentity();
    co->setCollisionShape(MakeShape(c, o->shape));
    co->setWorldTransform(wt);
    co->setInterpolationWorldTransform(wt);
    int group, mask;
    if (o->kind == ObjKind::Static) {
        co->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        group = kGroupStatic;
        mask = kMaskStatic;
    } else if (rideObj) {
        co->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        group = kGroupTrigger;
        mask = kMaskTrigger;
    } else {
        co->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        group = kGroupStaticTrigger;
        mask = kMaskStaticTrigger;
    }
    world.addCollisionObject(co, group, mask);
    // Statics sleep so resting bodies cost nothing; triggers stay awake to see sleeping bodies.
    co->forceActivationState(o->kind == ObjKind::Static ? ISLAND_SLEEPING : DISABLE_DEACTIVATION);
    o->inWorld = true;
    if (!rideObj) c->transform().hasChanged = false;  // placed from it just now
}

// ---- stepping ----

void PhysicsImpl::CheckMoves() {
    for (size_t bi = 0; bi < bodies.size(); ++bi) {
        PhysObject* o = bodies[bi];
        if (o->dead || !o->rb || !o->inWorld) continue;
        Transform& bt = o->rb->transform();
        if (bt.hasChanged && bt.lossyScale() != o->bodyScale) {
            MarkDirty(o);
            continue;
        }
        bool moved = false;
        for (size_t i = 0; i < o->colliders.size(); ++i) {
            Collider* c = o->colliders[i];
            if (!c) continue;
            ColliderState& s = State(c);
            if (s.chain.empty()) continue;
            const uint64_t cr = c->transform().revision(), br = bt.revision();
            if (cr - s.colliderRev == br - s.bodyRev) continue;
            s.colliderRev = cr;
            s.bodyRev = br;
            switch (CheckChain(s, &c->transform(), &bt)) {
                case ChainResult::Same: break;
                case ChainResult::Broken: MarkDirty(c); break;
                case ChainResult::Rescaled: MarkDirty(o); break;
                case ChainResult::Moved:
                    Place(c, &bt, bt.position(), bt.rotation());
                    if (o->compound) o->compound->updateChildTransform(static_cast<int>(i), s.local, false);
                    moved = true;
                    break;
            }
        }
        if (moved && o->compound) {
            o->compound->recalculateLocalAabb();
            o->body()->activate();
        }
    }
    for (size_t i = 0; i < others.size(); ++i) {
        PhysObject* o = others[i];
        if (o->dead || !o->inWorld) continue;
        Collider* c = o->colliders.empty() ? nullptr : o->colliders[0];
        if (!c) continue;
        ColliderState& s = State(c);
        Transform& ct = c->transform();
        if (o->kind == ObjKind::Trigger && o->rb) {
            Transform& bt = o->rb->transform();
            if (s.chain.empty()) continue;
            const uint64_t cr = ct.revision(), br = bt.revision();
            if (cr - s.colliderRev == br - s.bodyRev) continue;
            s.colliderRev = cr;
            s.bodyRev = br;
            switch (CheckChain(s, &ct, &bt)) {
                case ChainResult::Same: break;
                case ChainResult::Broken: MarkDirty(c); break;
                case ChainResult::Rescaled: MarkDirty(o); break;
                case ChainResult::Moved: Place(c, &bt, bt.position(), bt.rotation()); break;
            }
            continue;
        }
        if (!ct.hasChanged) continue;
        ct.hasChanged = false;
        if (FindBody(c->gameObject())) {  // moved under a body
            MarkDirty(c);
            continue;
        }
        if (ct.lossyScale() != s.scale) {
            MarkDirty(o);
            continue;
        }
        Place(c, nullptr, Vec3(0.f), math::Identity());
        o->object->setWorldTransform(s.ride);
        o->object->setInterpolationWorldTransform(s.ride);
        world.updateSingleAabb(o->object.get());
    }
}

bool PhysicsImpl::Teleport(PhysObject* o, const Vec3& p, const Quat& q) {
    if (!Finite(p) || !Finite(q)) {
        WarnOnce(kWarnTransform, "Physics: a body was moved to a non-finite pose; the move is ignored");
        return false;
    }
    btRigidBody* b = o->body();
    btTransform wt(ToBt(q), ToBt(p));
    b->setWorldTransform(wt);
    if (!o->kinematic) {
        b->setInterpolationWorldTransform(wt);
        b->activate(true);
    }
    return true;
}

void PhysicsImpl::ApplyMoves(bool inStep) {
    for (PhysObject* o : bodies) {
        if (!o->inWorld || !o->rb) continue;
        Transform& t = o->rb->transform();
        if (t.hasChanged) {
            Teleport(o, t.position(), t.rotation());
            t.hasChanged = false;
        }
        if (o->hasMovePos || o->hasMoveRot) {
            const btTransform& cur = o->body()->getWorldTransform();
            Vec3 p = o->hasMovePos ? o->movePos : ToVec(cur.getOrigin());
            Quat q = o->hasMoveRot ? o->moveRot : ToQuat(cur.getRotation());
            if (Teleport(o, p, q) && o->kinematic) o->movedKinematic = true;
            o->hasMovePos = o->hasMoveRot = false;
        }
        if (inStep) o->activeBefore = o->body()->isActive();
    }
    for (PhysObject* o : others) {
        if (o->kind != ObjKind::Trigger || !o->rb || !o->rb->obj_ || !o->inWorld || o->colliders.empty() || !o->colliders[0])
            continue;
        btTransform wt = o->rb->obj_->body()->getWorldTransform() * State(o->colliders[0]).ride;
        o->object->setWorldTransform(wt);
        o->object->setInterpolationWorldTransform(wt);
    }
}

void PhysicsImpl::WriteBack() {
    for (PhysObject* o : bodies) {
        if (!o->inWorld || !o->rb) continue;
        btRigidBody* b = o->body();
        if (o->kinematic) {
            if (!o->movedKinematic) continue;
            o->movedKinematic = false;
        } else if (!o->activeBefore && !b->isActive()) {
            continue;
        }
        const btTransform& w = b->getWorldTransform();
        Vec3 p = ToVec(w.getOrigin());
        Quat q = ToQuat(w.getRotation());
        Transform& t = o->rb->transform();
        if (!Finite(p) || !Finite(q) || !Finite(b->getLinearVelocity()) || !Finite(b->getAngularVelocity())) {
            WarnOnce(kWarnSimulation, "Physics: a body's simulation went non-finite; it is put back at rest");
            b->setLinearVelocity(btVector3(0, 0, 0));
            b->setAngularVelocity(btVector3(0, 0, 0));
            Teleport(o, t.position(), t.rotation());
            continue;
        }
        if (t.parent())
            t.SetPositionAndRotation(p, q);
        else
            t.SetLocalPositionAndRotation(p, q);
        t.hasChanged = false;
    }
}

void PhysicsImpl::SyncTransforms() {
    CheckMoves();
    Sync();
    ApplyMoves(false);
    aabbStale = true;
}

void PhysicsImpl::PrepareQuery() {
    if (Physics::autoSyncTransforms)
        SyncTransforms();
    else
        Sync();
    if (!aabbStale) return;
    aabbStale = false;
    // Bullet's boxes lag the last integration by a step; queries want them exact.
    for (PhysObject* o : bodies)
        if (o->inWorld && o->object->isActive()) world.updateSingleAabb(o->object.get());
}

void PhysicsImpl::Step(float dt) {
    if (!(dt > 0.f) || !std::isfinite(dt)) return;
    CheckMoves();
    Sync();
    if (dt != dampingDt) {
        dampingDt = dt;
        for (PhysObject* o : bodies) UpdateDamping(o, dt);
    }
    ApplyMoves(true);
    world.stepSimulation(dt, 1, dt);
    WriteBack();
    aabbStale = true;
    CollectEvents();
    Dispatch();
}

// ---- contacts ----

void PhysicsImpl::TouchPair(PairRecord* rec) {
    if (rec->changed) return;
    rec->changed = true;
    changedPairs.push_back(rec);
}

namespace {
void RemoveOne(std::vector<const btPersistentManifold*>& v, const btPersistentManifold* m) {
    auto it = std::find(v.begin(), v.end(), m);
    if (it == v.end()) return;
    *it = v.back();
    v.pop_back();
}
}  // namespace

void PhysicsImpl::ContactStarted(const btPersistentManifold* m) {
    const PhysObject* o0 = static_cast<const PhysObject*>(m->getBody0()->getUserPointer());
    const PhysObject* o1 = static_cast<const PhysObject*>(m->getBody1()->getUserPointer());
    if (!o0 || !o1 || m->getNumContacts() <= 0) return;
    const btManifoldPoint& pt = m->getContactPoint(0);
    Collider* c0 = o0->ColliderAt(pt.m_index0);
    Collider* c1 = o1->ColliderAt(pt.m_index1);
    if (!c0 || !c1 || c0 == c1) return;
    PairRecord* rec = nullptr;
    auto mit = manifoldPairs.find(m);
    if (mit != manifoldPairs.end()) {
        PairRecord* r = mit->second;
        RemoveOne(r->ended, m);
        if ((r->a == c0 && r->b == c1) || (r->a == c1 && r->b == c0)) rec = r;  // refilled: same pair
    }
    if (!rec) {
        PairKey key = std::less<const Collider*>()(c0, c1) ? PairKey{c0, c1} : PairKey{c1, c0};
        auto [it, inserted] = pairs.try_emplace(key);
        rec = &it->second;
        if (inserted) {
            rec->key = key;
            rec->a = c0;
            rec->b = c1;
            rec->trigger = o0->kind == ObjKind::Trigger || o1->kind == ObjKind::Trigger;
            // The narrowphase runs before the solver: these are the closing velocities.
            rec->va = VelocityOf(m->getBody0());
            rec->vb = VelocityOf(m->getBody1());
            ++State(c0).pairs;
            ++State(c1).pairs;
        }
        if (mit != manifoldPairs.end())
            mit->second = rec;
        else
            manifoldPairs.emplace(m, rec);
    }
    ++rec->count;
    rec->manifolds.push_back(m);
    TouchPair(rec);
}

void PhysicsImpl::ContactEnded(const btPersistentManifold* m) {
    auto it = manifoldPairs.find(m);
    if (it == manifoldPairs.end()) return;
    PairRecord* rec = it->second;
    auto mi = std::find(rec->manifolds.begin(), rec->manifolds.end(), m);
    if (mi == rec->manifolds.end()) return;
    *mi = rec->manifolds.back();
    rec->manifolds.pop_back();
    rec->ended.push_back(m);
    --rec->count;
    TouchPair(rec);
}

void PhysicsImpl::ErasePair(PairRecord* rec) {
    for (auto* list : {&rec->manifolds, &rec->ended})
        for (const btPersistentManifold* m : *list) {
            auto it = manifoldPairs.find(m);
            if (it != manifoldPairs.end() && it->second == rec) manifoldPairs.erase(it);
        }
    if (rec->changed) changedPairs.erase(std::remove(changedPairs.begin(), changedPairs.end(), rec), changedPairs.end());
    if (rec->touching) --touching;
    --State(rec->a).pairs;
    --State(rec->b).pairs;
    pairs.erase(rec->key);
}

void PhysicsImpl::DropPairs(Collider* c) {
    if (State(c).pairs <= 0) return;
    std::vector<PairRecord*> gone;
    for (auto& [key, rec] : pairs)
        if (rec.a == c || rec.b == c) gone.push_back(&rec);
    for (PairRecord* r : gone) ErasePair(r);
}

namespace {
Rigidbody* OwnerBody(const Collider* c) {
    const ColliderState& s = PhysicsImpl::State(c);
    return s.obj ? s.obj->rb : nullptr;
}
Vec3 OwnerVelocity(const Collider* c) {
    const ColliderState& s = PhysicsImpl::State(c);
    if (!s.obj || s.obj->kind != ObjKind::Body) return Vec3(0.f);
    return ToVec(VelocityOf(s.obj->object.get()));
}
}  // namespace

void PhysicsImpl::CollectEvents() {
    if (changedPairs.empty()) return;
    auto changed = std::move(changedPairs);
    changedPairs.clear();
    for (PairRecord* recp : changed) {
        PairRecord& rec = *recp;
        rec.changed = false;
        for (const btPersistentManifold* m : rec.ended) {  // not refilled: forget them
            auto it = manifoldPairs.find(m);
            if (it != manifoldPairs.end() && it->second == recp) manifoldPairs.erase(it);
        }
        rec.ended.clear();
        bool enter = rec.count > 0 && !rec.touching;
        bool exit = rec.count <= 0 && rec.touching;
        if (enter || exit) {
            PendingEvent ev;
            ev.type = rec.trigger ? (enter ? EventType::TriggerEnter : EventType::TriggerExit)
                                  : (enter ? EventType::CollisionEnter : EventType::CollisionExit);
            ev.a = rec.a;
            ev.b = rec.b;
            ev.rbA = OwnerBody(rec.a);
            ev.rbB = OwnerBody(rec.b);
            if (enter && !rec.trigger) {
                ev.va = ToVec(rec.va);
                ev.vb = ToVec(rec.vb);
                const btCollisionObject* objA = State(rec.a).obj ? State(rec.a).obj->object.get() : nullptr;
                for (const btPersistentManifold* m : rec.manifolds) {
                    float side = m->getBody0() == objA ? 1.f : -1.f;
                    for (int i = 0; i < m->getNumContacts(); ++i) {
                        const btManifoldPoint& p = m->getContactPoint(i);
                        ContactPoint cp;
                        cp.point = ToVec((p.m_positionWorldOnA + p.m_positionWorldOnB) * 0.5f);
                        cp.normal = ToVec(p.m_normalWorldOnB) * side;
                        cp.separation = p.getDistance();
                        cp.thisCollider = rec.a;
                        cp.otherCollider = rec.b;
                        ev.contacts.push_back(cp);
                    }
                }
            } else if (!rec.trigger) {
                ev.va = OwnerVelocity(rec.a);
                ev.vb = OwnerVelocity(rec.b);
            }
            events.push_back(std::move(ev));
        }
        if (enter) {
            rec.touching = true;
            ++touching;
        }
        if (rec.count <= 0) ErasePair(recp);
    }
}

namespace {

bool StillThere(const Ref<Collider>& r) {
    Collider* c = r.get();
    return c && PhysicsImpl::State(c).registered;
}

// Calls `fn` on every live component of an active object; hooks may destroy or deactivate things.
template <class Fn>
void Send(GameObject* target, const PendingEvent& ev, Fn&& fn) {
    if (!target) return;
    Ref<GameObject> g(target);
    for (size_t i = 0;; ++i) {
        GameObject* go = g.get();
        if (!go || !go->activeInHierarchy() || go->IsDestroyPending()) return;
        if (!StillThere(ev.a) || !StillThere(ev.b)) return;
        const auto& comps = go->components();
        if (i >= comps.size()) return;
        Component* c = comps[i].get();
        if (c->IsDestroyPending() || !c->HasAwoken()) continue;
        fn(c);
    }
}

void DeliverSide(const PendingEvent& ev, bool sideA) {
    Collider* self = sideA ? ev.a.get() : ev.b.get();
    Collider* other = sideA ? ev.b.get() : ev.a.get();
    Rigidbody* selfRb = sideA ? ev.rbA.get() : ev.rbB.get();
    Rigidbody* otherRb = sideA ? ev.rbB.get() : ev.rbA.get();
    GameObject* first = selfRb ? selfRb->gameObject() : self->gameObject();
    GameObject* second = self->gameObject() != first ? self->gameObject() : nullptr;
    Ref<Collider> otherRef(other);

    if (ev.type == EventType::TriggerEnter || ev.type == EventType::TriggerExit) {
        bool enter = ev.type == EventType::TriggerEnter;
        auto fn = [&](Component* c) {
            if (Collider* o = otherRef.get()) {
                if (enter)
                    c->OnTriggerEnter(*o);
                else
                    c->OnTriggerExit(*o);
            }
        };
        Send(first, ev, fn);
        Send(second, ev, fn);
        return;
    }
    Collision col;
    col.gameObject = other->gameObject();
    col.collider = other;
    col.rigidbody = otherRb;
    col.transform = &other->transform();
    col.thisCollider = self;
    col.relativeVelocity = sideA ? ev.vb - ev.va : ev.va - ev.vb;
    col.contacts = ev.contacts;
    if (!sideA)
        for (ContactPoint& cp : col.contacts) {
            cp.normal = -cp.normal;
            std::swap(cp.thisCollider, cp.otherCollider);
        }
    bool enter = ev.type == EventType::CollisionEnter;
    auto fn = [&](Component* c) {
        if (enter)
            c->OnCollisionEnter(col);
        else
            c->OnCollisionExit(col);
    };
    Send(first, ev, fn);
    Send(second, ev, fn);
}

}  // namespace

void PhysicsImpl::Dispatch() {
    if (events.empty()) return;
    auto list = std::move(events);
    events.clear();
    for (const PendingEvent& ev : list) {
        if (!StillThere(ev.a) || !StillThere(ev.b)) continue;
        DeliverSide(ev, true);
        if (!StillThere(ev.a) || !StillThere(ev.b)) continue;
        DeliverSide(ev, false);
    }
}

}  // namespace detail
}  // namespace pileup
