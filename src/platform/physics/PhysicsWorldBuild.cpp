// Building: queued objects become Bullet objects; a body's colliders become one shape (a compound
// when they are more than one or sit off the body's origin).
#include <algorithm>
#include <cmath>

#include "platform/core/Time.h"
#include "platform/physics/PhysicsInternal.h"

namespace pileup::detail {

namespace {

// With drag 1 and dt 0.02 this gives 1 - 1.02^-50, about 0.63; Bullet's 0.37^0.02 is then about
// 0.98, which is 1 / 1.02. The negated tests also turn a NaN input into no damping.
float DampingFor(float drag, float dt) {
    // Bullet scales velocity by (1 - d)^dt; this makes that 1 / (1 + drag * dt) per step.
    if (!(drag > 0.f) || !(dt > 0.f)) return 0.f;
    float d = 1.f - std::pow(1.f + drag * dt, -1.f / dt);
    return std::clamp(std::isfinite(d) ? d : 1.f, 0.f, 1.f);
}

// A pair needs both sides to accept it, so leaving a group out of one mask is enough to drop the
// pair.
constexpr int kMaskDynamic = kGroupDynamic | kGroupStatic | kGroupKinematic | kGroupTrigger | kGroupStaticTrigger;
// Kinematic bodies meet neither statics nor each other, but they do meet both sorts of trigger.
constexpr int kMaskKinematic = kGroupDynamic | kGroupTrigger | kGroupStaticTrigger;
constexpr int kMaskStatic = kGroupDynamic | kGroupTrigger;
constexpr int kMaskTrigger = kMaskDynamic;
// Standing triggers ignore statics and one another; a trigger riding a body still meets them.
constexpr int kMaskStaticTrigger = kGroupDynamic | kGroupKinematic | kGroupTrigger;

}  // namespace

// Runs in two passes: resolving colliders can queue more objects, so objects are rebuilt only
// after the collider list is done.
void PhysicsImpl::Sync() {
    if (dirtyColliders.empty() && dirtyObjects.empty()) return;
    // Resolving only queues objects; colliders are not queued again meanwhile.
    for (size_t i = 0; i < dirtyColliders.size(); ++i) {
        Collider* c = dirtyColliders[i];
        State(c).queued = false;
        // A collider disabled after it was queued is skipped here.
        if (State(c).registered) Resolve(c);
    }
    dirtyColliders.clear();
    // Moved out first, so whatever is queued during the loop below lands in the member list and
    // not in the one being walked.
    auto objs = std::move(dirtyObjects);
    dirtyObjects.clear();
    // Statics join the world before bodies: Bullet steps measurably faster in that order.
    std::stable_partition(objs.begin(), objs.end(), [](const PhysObject* o) { return o->kind != ObjKind::Body; });
    for (PhysObject* o : objs) {
        // Cleared before Rebuild, which may pass o to FreeObject; o is not touched afterwards.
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

// Computes a collider's scaled size and its pose. With a body the pose is relative to it, in world
// units, because lossyScale is already in the dims and the offset; without one it is a world pose.
// Must run before MakeShape, which reads the dims.
void PhysicsImpl::Place(Collider* c, const Transform* body, const Vec3& bodyPos, const Quat& bodyRot) {
    ColliderState& s = State(c);
    const Transform& ct = c->transform();
    Vec3 ls = ct.lossyScale();
    Vec3 he = HalfExtentsOf(c);
    if (!Finite(ls)) ls = Vec3(1.f);
    s.scale = ls;
    constexpr float kMin = 1e-4f;
    if (IsSphere(c)) {
        // A sphere stays round under uneven scale by taking the largest axis: radius 0.5 at scale
        // (1, 2, 1) becomes 1.
        float r = std::abs(he.x) * std::max({std::abs(ls.x), std::abs(ls.y), std::abs(ls.z)});
        r = std::max(r, kMin);
        s.dims = btVector3(r, r, r);
    } else {
        // The absolute value lets mirrored scales work, and kMin keeps a flat or zero-sized box
        // from having no thickness.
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
        // The conjugate is the inverse only for a unit quaternion. For an unrotated body at x = 10
        // and a collider at x = 12, the relative offset is x = 2.
        Quat inv = glm::conjugate(bodyRot);
        btTransform rel(ToBt(glm::normalize(inv * wq)), ToBt(inv * (wp - bodyPos)));
        // A riding trigger is a Bullet object of its own, so its offset goes in ride; a compound
        // child's goes in local.
        if (s.obj && s.obj->kind == ObjKind::Trigger)
            s.ride = rel;
        else
            s.local = rel;
        // Stops short of the body, so a collider on the body's own object gets an empty chain.
        for (const Transform* t = &ct; t && t != body; t = t->parent())
            s.chain.push_back({t, t->localPosition(), t->localRotation(), t->localScale()});
        s.colliderRev = ct.revision();
        s.bodyRev = body->revision();
    } else {
        s.ride = btTransform(ToBt(wq), ToBt(wp));  // a static pose in the world
    }
}

// The caller's owner keeps the shape alive; Bullet gets only the raw pointer and never frees it.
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
        // Zero mass makes Bullet set its static flag, so the flags saved above are written back
        // afterwards with only the kinematic one added.
        b->setMassProps(0, btVector3(0, 0, 0));
        b->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
    } else {
        float m = o->rb ? o->rb->mass_ : 1.f;
        btVector3 inertia(0, 0, 0);
        btCollisionShape* shape = b->getCollisionShape();
        if (shape && shape != &emptyShape) shape->calculateLocalInertia(m, inertia);
        // Without a usable shape the body gets the inertia of a solid unit cube, m / 6 per axis:
        // mass 6 gives 1.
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
    // dampingDt starts at 0, so until it is set the engine's fixed step stands in.
    UpdateDamping(o, dampingDt > 0.f ? dampingDt : Time::fixedDeltaTime());
    int c = rb->constraints_;
    b->setLinearFactor(
        btVector3(c & kFreezePositionX ? 0.f : 1.f, c & kFreezePositionY ? 0.f : 1.f, c & kFreezePositionZ ? 0.f : 1.f));
    b->setAngularFactor(
        btVector3(c & kFreezeRotationX ? 0.f : 1.f, c & kFreezeRotationY ? 0.f : 1.f, c & kFreezeRotationZ ? 0.f : 1.f));
}

// Takes the body out of the world, rebuilds its shape from the remaining colliders, and adds it
// back with the group and mask that fit its current kinematic state.
void PhysicsImpl::RebuildBody(PhysObject* o) {
    ++rebuilds;
    Rigidbody* rb = o->rb;
    btRigidBody* b = o->body();
    if (o->inWorld) {
        world.removeRigidBody(b);
        o->inWorld = false;
    }
    size_t n = 0;
    // Closes the gaps left by departed colliders in place: [A, null, C] becomes [A, C] with slots
    // 0 and 1.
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

    // The body must let go of the old shape before that shape is destroyed, or it would hold a
    // dangling pointer.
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
        // Children are added in the order of colliders, so a Bullet child index is also the index
        // ColliderAt looks up.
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
    // Needs the new shape and the kinematic flag, both set just above, to work out the inertia.
    UpdateMass(o);
    ApplyBodySettings(o);
    btTransform wt(ToBt(bq), ToBt(bp));
    b->setWorldTransform(wt);
    b->setInterpolationWorldTransform(wt);
    int group = o->kinematic ? kGroupKinematic : kGroupDynamic;
    // A body without colliders gets mask 0: it still moves but pairs with nothing.
    int mask = n == 0 ? 0 : (o->kinematic ? kMaskKinematic : kMaskDynamic);
    world.addRigidBody(b, group, mask);
    // Comes after addRigidBody, which can give the body the world's gravity.
    if (!rb->useGravity_ || o->kinematic) b->setGravity(btVector3(0, 0, 0));
    o->inWorld = true;
    if (o->kinematic) {
        b->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        // Forced because setActivationState will not leave DISABLE_DEACTIVATION, which a formerly
        // kinematic body still carries.
        b->forceActivationState(ACTIVE_TAG);
        b->setDeactivationTime(0);
    }
    // The pose was just read from this transform, so it no longer counts as a pending move.
    bt.hasChanged = false;
    aabbStale = true;
}

// Rebuilds a static collider or a trigger, reusing its Bullet object if there is one; an object
// whose collider has left is freed.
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
        // OverlapFilter finds the PhysObject through this pointer, and needs it to keep a trigger
        // from meeting the body it rides.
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
        // Built on the body's pose in Bullet, not on its transform, so the trigger lines up with
        // the simulated body.
        wt = rideObj->body()->getWorldTransform() * s.ride;
    } else {
        // No body to ride, so a trigger is placed in the world as a standing one.
        o->rb = nullptr;
        UpdateSlot(o);
        Place(c, nullptr, Vec3(0.f), math::Identity());
        wt = s.ride;
    }
    // The object sits exactly at the collider's pose, so WorldPose must add no further offset.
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
    // A riding trigger keeps its flag, since its world pose came from the body.
    if (!rideObj) c->transform().hasChanged = false;  // placed from it just now
}

}  // namespace pileup::detail
