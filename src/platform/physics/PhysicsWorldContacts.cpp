// Contacts: Bullet's manifold callbacks become collider pairs, then enter and exit events that are
// delivered after the step.
#include <algorithm>

#include "platform/physics/PhysicsInternal.h"

namespace pileup::detail {

// Keeps one record for each pair of colliders in contact and turns changes in it into events.
// ContactStarted and ContactEnded count the manifolds that join a pair and note the pair in
// changedPairs; nothing is reported at that point. After the step CollectEvents compares the count
// with the state last reported and queues enter or exit events, and Dispatch then runs the
// component hooks on both sides. Records are held by raw pointer in manifoldPairs and
// changedPairs, so a record has to leave through ErasePair, which clears both.
void PhysicsImpl::TouchPair(PairRecord* rec) {
    // The flag keeps a pair in the list once, however many of its manifolds change.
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
    // A manifold without points has no child index to read, so it cannot name its colliders.
    if (!o0 || !o1 || m->getNumContacts() <= 0) return;
    const btManifoldPoint& pt = m->getContactPoint(0);
    Collider* c0 = o0->ColliderAt(pt.m_index0);
    Collider* c1 = o1->ColliderAt(pt.m_index1);
    if (!c0 || !c1 || c0 == c1) return;
    PairRecord* rec = nullptr;
    auto mit = manifoldPairs.find(m);
    if (mit != manifoldPairs.end()) {
        PairRecord* r = mit->second;
        // The manifold was emptied and filled again before CollectEvents ran, so its end no longer
        // counts. If it now joins other colliders, the old record has already lost its count and
        // another record is looked up below.
        RemoveOne(r->ended, m);
        if ((r->a == c0 && r->b == c1) || (r->a == c1 && r->b == c0)) rec = r;  // refilled: same pair
    }
    if (!rec) {
        // Ordering the key by address sends (c0, c1) and (c1, c0) to one record. Its a and b stay
        // as first seen, whatever order later manifolds use. The record's address is stored
        // elsewhere, so the map must not move its elements.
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
    // Two manifolds between the same colliders give a count of 2, so losing one of them does not
    // end the touch.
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
    // The manifoldPairs entry stays until CollectEvents. A manifold refilled before then finds
    // this record again, and a touching pair whose count goes 1, 0, 1 gives neither an exit nor a
    // second enter.
    rec->ended.push_back(m);
    --rec->count;
    TouchPair(rec);
}

// Leaves rec dangling. A manifoldPairs entry goes only if it still points here, since a refilled
// manifold may have been handed to another pair.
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

// Forgets the pairs of a collider that is leaving, without queueing an exit event. The records are
// gathered first because ErasePair removes from the map being walked.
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
        // Only the net result counts: a pair that began and ended since the last call has count 0
        // with touching false, and gives no event.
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
                    // Bullet's normal points from body 1 towards body 0. The sign makes it point
                    // towards collider a even when a sits on body 1.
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
                // An exit carries no contact points and uses the present velocities, as the stored
                // ones date from the first touch.
                ev.va = OwnerVelocity(rec.a);
                ev.vb = OwnerVelocity(rec.b);
            }
            events.push_back(std::move(ev));
        }
        if (enter) {
            rec.touching = true;
            ++touching;
        }
        // rec must not be used after this. For an exit, ErasePair also lowers the count of
        // touching pairs.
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
    // Everything is fetched anew for each component, and by index, since the last hook may have
    // changed the component list or ended the target or either collider.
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
    // The body's object hears first, then the collider's own object if that is another one. With a
    // body on a parent and the collider on its child, both get the hook.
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
    // The other side's velocity as seen from self: with va = (2, 0, 0) and vb = 0, a gets (-2, 0,
    // 0) and b gets (2, 0, 0).
    col.relativeVelocity = sideA ? ev.vb - ev.va : ev.va - ev.vb;
    col.contacts = ev.contacts;
    // The contacts were stored from a's point of view; this copy is turned round for b, so that
    // the normal points towards self.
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
    // Events queued while hooks run go to the emptied member and do not disturb this loop.
    auto list = std::move(events);
    events.clear();
    for (const PendingEvent& ev : list) {
        if (!StillThere(ev.a) || !StillThere(ev.b)) continue;
        DeliverSide(ev, true);
        // Hooks of the first side may have disabled or destroyed either collider; the second side
        // then hears nothing.
        if (!StillThere(ev.a) || !StillThere(ev.b)) continue;
        DeliverSide(ev, false);
    }
}

}  // namespace pileup::detail
