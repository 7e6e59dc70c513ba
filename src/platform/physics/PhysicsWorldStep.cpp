// Stepping: moves made by code go in, Bullet steps, poses come back out.
#include <algorithm>
#include <cmath>

#include "platform/physics/PhysicsInternal.h"

namespace pileup::detail {

namespace {

// Runs one step and carries poses both ways between transforms and Bullet. CheckMoves queues
// rebuilds for what was rescaled or reparented, so it runs before Sync, and ApplyMoves then puts
// the poses of bodies and riding triggers into Bullet. After the step WriteBack copies body poses
// to the transforms, and only then are contact events collected and delivered. Queries come in
// through PrepareQuery, which takes changes in without stepping.
enum class ChainResult { Same, Moved, Rescaled, Broken };

// Compares the transforms between a collider and its body with what they were at placement.
ChainResult CheckChain(const ColliderState& s, const Transform* colliderTr, const Transform* bodyTr) {
    const Transform* t = colliderTr;
    bool moved = false;
    // A link is compared with the transform found there before that is read, so a reparented
    // collider, or a null at the top, ends as Broken. A new scale returns at once, while a move is
    // only noted, since a later link may still be broken or rescaled.
    for (const ChainLink& link : s.chain) {
        if (t != link.t) return ChainResult::Broken;
        if (t->localScale() != link.scale) return ChainResult::Rescaled;
        if (t->localPosition() != link.pos || t->localRotation() != link.rot) moved = true;
        t = t->parent();
    }
    // The walk must end exactly at the body. If a new parent was put in just below it, that parent
    // stands here instead.
    if (t != bodyTr) return ChainResult::Broken;
    return moved ? ChainResult::Moved : ChainResult::Same;
}

}  // namespace

void PhysicsImpl::CheckMoves() {
    for (size_t bi = 0; bi < bodies.size(); ++bi) {
        PhysObject* o = bodies[bi];
        if (o->dead || !o->rb || !o->inWorld) continue;
        Transform& bt = o->rb->transform();
        // hasChanged stays set, as ApplyMoves still has to carry the pose over.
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
            // Equal rises are taken to mean that only the body moved. From 10 and 4 to 13 and 7
            // both rise by 3 and the collider is skipped; at 14 and 7 the chain is checked.
            if (cr - s.colliderRev == br - s.bodyRev) continue;
            s.colliderRev = cr;
            s.bodyRev = br;
            switch (CheckChain(s, &c->transform(), &bt)) {
                case ChainResult::Same: break;
                case ChainResult::Broken: MarkDirty(c); break;
                case ChainResult::Rescaled: MarkDirty(o); break;
                case ChainResult::Moved:
                    Place(c, &bt, bt.position(), bt.rotation());
                    // Child i of the compound has to be collider slot i. The false puts off the
                    // box, which is recomputed once after the loop.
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
    // The riders, and the rest that moved, in list order.
    toCheck.clear();
    for (size_t i = 0; i < otherSlots.size(); ++i)
        if (otherSlots[i].rides && otherSlots[i].transform) toCheck.push_back(i);
    std::vector<Transform*>& moves = Transform::WatchedMoves();
    for (const Transform* t : moves) {
        // The pointers are only looked up, not read, so one without an entry finds nothing.
        auto [a, b] = byTransform.equal_range(t);
        for (auto it = a; it != b; ++it) toCheck.push_back(static_cast<size_t>(it->second->listIndex));
    }
    moves.clear();
    // An index can come up twice: rider 2 with moves for 5, 2 and 5 ends as 2, 5.
    std::sort(toCheck.begin(), toCheck.end());
    toCheck.erase(std::unique(toCheck.begin(), toCheck.end()), toCheck.end());
    for (size_t i : toCheck) {
        const OtherSlot& slot = otherSlots[i];
        if (!slot.transform || (!slot.rides && !slot.transform->hasChanged)) continue;  // no collider, or not moved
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
        // PrepareQuery refreshes only the boxes of bodies, so this one is done here.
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
    // Bullet works out a kinematic body's velocity from the gap between its interpolation pose and
    // its world pose, so that gap is left open. For other bodies it is closed and the body is
    // woken.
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
        // Comes after the transform's own change, so a requested move wins. A request for rotation
        // alone keeps the position just teleported to.
        if (o->hasMovePos || o->hasMoveRot) {
            const btTransform& cur = o->body()->getWorldTransform();
            Vec3 p = o->hasMovePos ? o->movePos : ToVec(cur.getOrigin());
            Quat q = o->hasMoveRot ? o->moveRot : ToQuat(cur.getRotation());
            // A requested move leaves the transform behind, so the flag tells WriteBack to copy
            // this kinematic pose.
            if (Teleport(o, p, q) && o->kinematic) o->movedKinematic = true;
            o->hasMovePos = o->hasMoveRot = false;
        }
        // Taken after the teleports, which can wake a body. WriteBack needs it to write the last
        // pose of one that falls asleep during the step.
        if (inStep) o->activeBefore = o->body()->isActive();
    }
    for (PhysObject* o : others) {
        if (o->kind != ObjKind::Trigger || !o->rb || !o->rb->obj_ || !o->inWorld || o->colliders.empty() || !o->colliders[0])
            continue;
        // Runs after the loop over bodies, because a rider's pose is built on the body's new one.
        btTransform wt = o->rb->obj_->body()->getWorldTransform() * State(o->colliders[0]).ride;
        o->object->setWorldTransform(wt);
        o->object->setInterpolationWorldTransform(wt);
    }
}

void PhysicsImpl::HastenSleep() {
    for (PhysObject* o : bodies) {
        if (!o->inWorld || !o->rb || o->kinematic || !(o->rb->sleepDelay_ < Rigidbody::kDefaultSleepDelay)) continue;
        btRigidBody* b = o->body();
        const int state = b->getActivationState();
        if (state != ACTIVE_TAG && state != WANTS_DEACTIVATION) continue;
        // Bullet counts the time at rest and lets a body sleep past its own delay: at rest long
        // enough here, the count is put past Bullet's.
        const float rest = b->getDeactivationTime();
        // With a sleepDelay_ of 0.5 and Bullet's limit at 2, a rest of 0.6 becomes 2.6. The upper
        // bound keeps it from being raised again, and rest > 0 leaves out bodies that have just
        // moved.
        if (rest > 0.f && rest >= o->rb->sleepDelay_ && rest <= gDeactivationTime) b->setDeactivationTime(gDeactivationTime + rest);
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
            // The transform has not been overwritten yet, so it still holds the pose to go back
            // to.
            Teleport(o, t.position(), t.rotation());
            continue;
        }
        if (t.parent())
            t.SetPositionAndRotation(p, q);
        else
            t.SetLocalPositionAndRotation(p, q);
        // Otherwise the next ApplyMoves would take this write for a move by code, teleport the
        // body to its own pose and wake it.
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
    // Sync runs on either path; moved transforms are taken in only when autoSyncTransforms is set.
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
    // The negated test also turns away NaN.
    if (!(dt > 0.f) || !std::isfinite(dt)) return;
    CheckMoves();
    Sync();
    if (dt != dampingDt) {
        dampingDt = dt;
        for (PhysObject* o : bodies) UpdateDamping(o, dt);
    }
    ApplyMoves(true);
    // One substep as long as dt, so Bullet neither splits the step nor carries time over.
    world.stepSimulation(dt, 1, dt);
    HastenSleep();
    WriteBack();
    aabbStale = true;
    CollectEvents();
    // Comes last, so that hooks find the new poses and run outside Bullet's step.
    Dispatch();
}

}  // namespace pileup::detail
