// Physics objects: the records behind bodies, statics and triggers, and how components enabling,
// disabling and changing queue them for a rebuild.
#include <algorithm>

#include "platform/core/Log.h"
#include "platform/physics/PhysicsInternal.h"

namespace pileup::detail {

// Keeps the physics objects in line with the components. A Rigidbody has one Body object that
// gathers the solid colliders under it, while a trigger, or a collider with no body above it, gets
// an object to itself. Notifications update the records and queue the collider or object through
// MarkDirty, and Resolve picks the object a collider belongs to. others and otherSlots run in
// parallel, both indexed by listIndex, so they have to grow and shrink together.
PhysObject* PhysicsImpl::NewObject(ObjKind kind) {
    auto* o = new PhysObject;
    o->kind = kind;
    auto& list = kind == ObjKind::Body ? bodies : others;
    o->listIndex = static_cast<int>(list.size());
    list.push_back(o);
    if (kind != ObjKind::Body) otherSlots.emplace_back();
    return o;
}

void PhysicsImpl::Unmap(PhysObject* o, Transform* t) {
    auto [a, b] = byTransform.equal_range(t);
    // Several objects can share one transform, so only this object's entry goes.
    for (auto it = a; it != b; ++it)
        if (it->second == o) {
            byTransform.erase(it);
            break;
        }
}

// Brings the slot, the byTransform entry and the watch in line with the object's first collider.
// Call it after colliders[0] or rb has changed, because both are read here.
void PhysicsImpl::UpdateSlot(PhysObject* o) {
    if (o->kind == ObjKind::Body) return;
    OtherSlot& slot = otherSlots[static_cast<size_t>(o->listIndex)];
    Collider* c = o->colliders.empty() ? nullptr : o->colliders[0];
    Transform* t = c ? &c->transform() : nullptr;
    const bool rides = o->kind == ObjKind::Trigger && o->rb;
    if (t != slot.transform) {
        if (slot.transform) {  // still alive: its collider is leaving now
            Unmap(o, slot.transform);
            slot.transform->Watch(false);
        }
        if (t) {
            byTransform.emplace(t, o);
            t->Watch(true);
        }
    }
    // No longer riding: what it has moved since is looked at as a static's move is.
    if (t && slot.rides && !rides && t->hasChanged) Transform::WatchedMoves().push_back(t);
    slot.transform = t;
    slot.rides = rides;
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
    // The last element moves into the gap and gets its new listIndex, and otherSlots makes the
    // same swap. With three objects, freeing index 0 moves the one at 2 to 0. If o is itself the
    // last, it is written over itself and popped.
    if (i < list.size() && list[i] == o) {
        list[i] = list.back();
        list[i]->listIndex = static_cast<int>(i);
        list.pop_back();
        if (o->kind != ObjKind::Body) {
            if (otherSlots[i].transform) Unmap(o, otherSlots[i].transform);  // the world going: left as it is
            otherSlots[i] = otherSlots.back();
            otherSlots.pop_back();
        }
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
    // Starts at the object itself and goes up, so the nearest body wins. The result is null if go
    // is null.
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
    // The pair records and the queue hold raw pointers to the collider, so both let go of it here,
    // while its state can still be read.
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
        // The refused Rigidbody keeps a null obj_, which makes BodyChanged and BodyDisabled do
        // nothing for it.
        Log::Error("A game object can have only one Rigidbody; the second one is ignored");
        return;
    }
    PhysObject* o = NewObject(ObjKind::Body);
    btRigidBody::btRigidBodyConstructionInfo ci(rb->mass_, nullptr, &emptyShape, btVector3(0, 0, 0));
    auto body = std::make_unique<btRigidBody>(ci);
    body->setUserPointer(o);
    body->setLinearVelocity(ToBt(rb->pendingVelocity_));
    body->setAngularVelocity(ToBt(rb->pendingAngular_));
    // Velocities set before the body existed are handed over once, then reset so that a later
    // enable does not apply them again.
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
    // These colliders still point at the dying object until Resolve gives each of them a new one.
    for (Collider* c : o->colliders)
        if (c) MarkDirty(c);
    for (PhysObject* t : others)
        if (t->rb == rb) {
            // A riding trigger outlives the body: it keeps its object and loses only the tie,
            // which UpdateSlot has to see.
            t->rb = nullptr;
            UpdateSlot(t);
            if (!t->colliders.empty() && t->colliders[0]) MarkDirty(t->colliders[0]);
        }
    o->rb = nullptr;
    // Only marked and queued, not deleted, since its colliders still refer to it.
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
    // The slot is emptied rather than erased, because the body's other colliders store their own
    // index. With slots 0, 1 and 2, dropping 1 leaves 2 valid.
    if (slot < o->colliders.size() && o->colliders[slot] == c) o->colliders[slot] = nullptr;
    if (o->kind != ObjKind::Body) {
        // A static or trigger holds a single collider and has no use without it.
        o->dead = true;
        UpdateSlot(o);
    }
    MarkDirty(o);
    s.obj = nullptr;
    s.slot = -1;
    s.chain.clear();
}

// A trigger gets its own object, with rb set if a body lies above it; a solid collider under a
// body joins that body; otherwise it becomes a static. An object that still fits is kept and only
// queued. If not, Detach has to come first, because it resets obj and slot, which are then set for
// the new object.
void PhysicsImpl::Resolve(Collider* c) {
    ColliderState& s = State(c);
    Rigidbody* rb = FindBody(c->gameObject());
    if (c->isTrigger()) {
        if (s.obj && s.obj->kind == ObjKind::Trigger && !s.obj->dead) {
            s.obj->rb = rb;
            UpdateSlot(s.obj);
            MarkDirty(s.obj);
            return;
        }
        Detach(c);
        PhysObject* o = NewObject(ObjKind::Trigger);
        o->rb = rb;
        o->colliders.push_back(c);
        UpdateSlot(o);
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
        // New colliders go at the end even when an earlier slot is empty: a body with entries 0
        // and 1 gives slot 2.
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
        UpdateSlot(o);
        s.obj = o;
        s.slot = 0;
        MarkDirty(o);
    }
}

}  // namespace pileup::detail
