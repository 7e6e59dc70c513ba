// Ray casts and sphere overlaps: Bullet's broadphase finds the candidates, then each collider is
// tested exactly (boxes and spheres), so long ground boxes give exact hits.
#include <algorithm>
#include <cmath>

#include "platform/physics/PhysicsInternal.h"
#include "platform/physics/PhysicsWorld.h"

namespace pileup {

using detail::ObjKind;
using detail::PhysicsImpl;
using detail::PhysObject;
using detail::ToBt;
using detail::ToVec;

namespace {

// Answers ray and sphere queries. PhysicsImpl::Raycast and Overlap check their input, call
// PrepareQuery and hand a collector to the broadphase; the collector's process receives candidate
// objects, and ForEachQueryCollider passes their colliders on for the exact test. The Physics
// functions at the end choose between nearest hit, all hits and first overlap by what they pass
// in. Triggers are not found by these queries.
constexpr float kMaxRay = 1e6f;

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Slab test in the box's frame; a ray starting inside finds nothing.
bool RayBox(const btTransform& pose, const btVector3& he, const btVector3& o, const btVector3& d, btScalar maxT, btScalar& tOut,
            btVector3& nOut) {
    btVector3 lo = pose.invXform(o);
    // The basis is a rotation, so its transpose undoes it.
    btVector3 ld = pose.getBasis().transpose() * d;
    btScalar tmin = -BT_LARGE_FLOAT, tmax = maxT;
    int axis = -1;
    btScalar sign = 0;
    for (int a = 0; a < 3; ++a) {
        // Nearly parallel to this pair of faces: without dividing, the ray either runs between
        // them or misses.
        if (std::abs(ld[a]) < btScalar(1e-12)) {
            if (lo[a] < -he[a] || lo[a] > he[a]) return false;
            continue;
        }
        btScalar inv = btScalar(1) / ld[a];
        // For a box with half extents of 1 at the origin, a ray from x = -5 along +x gives 4 and
        // 6, entering through the -x face, so s stays -1. From x = 5 along -x they come out as 6
        // and 4, are swapped, and s becomes 1.
        btScalar t1 = (-he[a] - lo[a]) * inv, t2 = (he[a] - lo[a]) * inv;
        btScalar s = -1;
        if (t1 > t2) {
            std::swap(t1, t2);
            s = 1;
        }
        if (t1 > tmin) {
            tmin = t1;
            axis = a;
            sign = s;
        }
        tmax = std::min(tmax, t2);
        // The ray enters one slab after leaving another, or enters beyond maxT: with maxT at 3,
        // the entry at 4 above is a miss.
        if (tmin > tmax) return false;
    }
    // A negative entry means that the ray starts inside the box or has it behind.
    if (axis < 0 || tmin < 0) return false;
    btVector3 n(0, 0, 0);
    n[axis] = sign;
    tOut = tmin;
    nOut = pose.getBasis() * n;
    return true;
}

// Solves the quadratic for a unit d, which is why its leading factor is left out. From x = -5
// along +x towards a sphere of radius 1 at the origin, b = -5, cc = 24 and disc = 1, so t = 4 and
// the normal is (-1, 0, 0).
bool RaySphere(const btVector3& c, btScalar r, const btVector3& o, const btVector3& d, btScalar maxT, btScalar& tOut,
               btVector3& nOut) {
    btVector3 m = o - c;
    btScalar b = m.dot(d);
    btScalar cc = m.length2() - r * r;
    if (cc <= 0) return false;  // starts inside
    // Outside and heading away from the centre.
    if (b > 0) return false;
    btScalar disc = b * b - cc;
    if (disc < 0) return false;
    btScalar t = -b - std::sqrt(disc);
    if (t < 0 || t > maxT) return false;
    tOut = t;
    nOut = (m + d * t) / r;
    return true;
}

// Visits the colliders behind a broadphase proxy that queries see: solid objects in the world,
// colliders whose layer is in the mask, each with its world pose. `fn` answers false to stop;
// the walk then answers false too.
template <class Fn>
bool ForEachQueryCollider(const btBroadphaseProxy* proxy, int mask, Fn&& fn) {
    auto* co = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    auto* o = static_cast<const PhysObject*>(co->getUserPointer());
    // Here true means go on with the next object, not that something was found.
    if (!o || o->kind == ObjKind::Trigger || !o->inWorld) return true;
    const btTransform& wt = co->getWorldTransform();
    for (Collider* c : o->colliders) {
        if (!c || !LayerInMask(c->gameObject()->layer(), mask)) continue;
        const detail::ColliderState& s = PhysicsImpl::State(c);
        if (!fn(c, s, wt * s.local, o)) return false;
    }
    return true;
}

struct RayCollector : btBroadphaseRayCallback {
    btVector3 from, dir;
    btScalar maxT;
    int mask;
    RaycastHit* nearest;
    std::vector<RaycastHit>* all;
    bool found = false;

    bool process(const btBroadphaseProxy* proxy) override {
        ForEachQueryCollider(
            proxy, mask, [&](Collider* c, const detail::ColliderState& s, const btTransform& pose, const PhysObject* o) {
                // With nearest set, the best hit so far caps the ray: after a hit at 7, one at 9
                // fails and one at 4 replaces it. Collecting all hits needs the full length, so
                // callers pass only one of nearest and all.
                btScalar limit = (nearest && found) ? btScalar(nearest->distance) : maxT;
                btScalar t;
                btVector3 n;
                bool hit = PhysicsImpl::IsSphere(c) ? RaySphere(pose.getOrigin(), s.dims.x(), from, dir, limit, t, n)
                                                    : RayBox(pose, s.dims, from, dir, limit, t, n);
                if (!hit) return true;
                RaycastHit h;
                h.point = ToVec(from + dir * t);
                h.normal = ToVec(n);
                h.distance = static_cast<float>(t);
                h.collider = c;
                h.rigidbody = o->kind == ObjKind::Body ? o->rb : nullptr;
                h.transform = &c->transform();
                if (nearest) *nearest = h;
                if (all) all->push_back(h);
                found = true;
                return true;
            });
        return true;
    }
};

struct SphereCollector : btBroadphaseAabbCallback {
    btVector3 center;
    btScalar radius;
    int mask;
    bool firstOnly;
    std::vector<Collider*>* out;
    bool found = false;

    bool process(const btBroadphaseProxy* proxy) override {
        // Holds even if the broadphase goes on calling after a false answer.
        if (firstOnly && found) return false;
        return ForEachQueryCollider(
            proxy, mask, [&](Collider* c, const detail::ColliderState& s, const btTransform& pose, const PhysObject*) {
                bool hit;
                if (PhysicsImpl::IsSphere(c)) {
                    // Touching counts as overlap: radius 1 and a sphere of 0.5 at a distance of
                    // 1.5 compare 2.25 with 2.25.
                    btScalar reach = radius + s.dims.x();
                    hit = (pose.getOrigin() - center).length2() <= reach * reach;
                } else {
                    btVector3 l = pose.invXform(center);
                    // q is the point of the box nearest to the centre. With the centre inside, q
                    // equals l, which is a hit even for radius 0.
                    btVector3 q(std::clamp(l.x(), -s.dims.x(), s.dims.x()), std::clamp(l.y(), -s.dims.y(), s.dims.y()),
                                std::clamp(l.z(), -s.dims.z(), s.dims.z()));
                    hit = (l - q).length2() <= radius * radius;
                }
                if (!hit) return true;
                found = true;
                if (out) out->push_back(c);
                return !firstOnly;
            });
    }
};

}  // namespace

namespace detail {

bool PhysicsImpl::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, int mask, RaycastHit* nearest,
                          std::vector<RaycastHit>* all) {
    // An infinite maxDistance is let through and cut to kMaxRay below; NaN is not.
    if (!Finite(origin) || !Finite(direction) || std::isnan(maxDistance)) {
        WarnOnce(kWarnQueryInput, "Physics: a query with a non-finite value was ignored");
        return false;
    }
    float len = glm::length(direction);
    // A direction of no length or a distance of zero or less is a plain miss, with no warning and
    // before any syncing is done.
    if (!(len > 1e-12f) || !(maxDistance > 0.f)) return false;
    PrepareQuery();
    RayCollector cb;
    cb.from = ToBt(origin);
    // A unit direction makes t a distance in world units, and RaySphere depends on it.
    cb.dir = ToBt(direction / len);
    cb.maxT = std::min(maxDistance, kMaxRay);
    cb.mask = mask;
    cb.nearest = nearest;
    cb.all = all;
    for (int i = 0; i < 3; ++i) {
        // Bullet's box tests read these fields, so they have to be filled in before rayTest. A
        // zero component gets a huge inverse in place of a division by zero.
        cb.m_rayDirectionInverse[i] = cb.dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / cb.dir[i];
        cb.m_signs[i] = cb.m_rayDirectionInverse[i] < 0;
    }
    cb.m_lambda_max = cb.maxT;
    broadphase.rayTest(cb.from, cb.from + cb.dir * cb.maxT, cb);
    // The broadphase does not promise an order by distance. Hits at equal distance keep the order
    // they were found in.
    if (all)
        std::stable_sort(all->begin(), all->end(),
                         [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return cb.found;
}

// Appends to out without clearing it. A radius of 0 is allowed and tests a point; a negative one
// finds nothing.
void PhysicsImpl::Overlap(const Vec3& center, float radius, int mask, bool firstOnly, std::vector<Collider*>& out) {
    if (!Finite(center) || !std::isfinite(radius)) {
        WarnOnce(kWarnQueryInput, "Physics: a query with a non-finite value was ignored");
        return;
    }
    if (radius < 0.f) return;
    PrepareQuery();
    SphereCollector cb;
    cb.center = ToBt(center);
    cb.radius = radius;
    cb.mask = mask;
    cb.firstOnly = firstOnly;
    cb.out = &out;
    btVector3 r(radius, radius, radius);
    // The box round the sphere only picks candidates; a collider near its corner can still fail
    // the exact test.
    broadphase.aabbTest(cb.center - r, cb.center + r, cb);
}

}  // namespace detail

// ---- the public face ----

void Physics::Init() { detail::Use(); }

Vec3 Physics::gravity() { return detail::Use().gravity; }

void Physics::SetGravity(const Vec3& g) {
    PhysicsImpl& w = detail::Use();
    if (!Finite(g)) {
        w.WarnOnce(detail::kWarnQueryInput, "Physics: ignored a non-finite gravity");
        return;
    }
    w.gravity = g;
    w.world.setGravity(ToBt(g));
    // Bodies carry a gravity of their own in Bullet, so their settings are applied again after the
    // world's value changes.
    for (PhysObject* o : w.bodies) w.ApplyBodySettings(o);
}

void Physics::SyncTransforms() { detail::Use().SyncTransforms(); }

bool Physics::Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance, int layerMask) {
    // A local result leaves the caller's hit untouched on a miss.
    RaycastHit h;
    if (!detail::Use().Raycast(origin, direction, maxDistance, layerMask, &h, nullptr)) return false;
    hit = h;
    return true;
}

bool Physics::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, int layerMask) {
    RaycastHit h;
    return detail::Use().Raycast(origin, direction, maxDistance, layerMask, &h, nullptr);
}

// Hits come nearest first; the list is empty on a miss or on refused input.
std::vector<RaycastHit> Physics::RaycastAll(const Vec3& origin, const Vec3& direction, float maxDistance, int layerMask) {
    std::vector<RaycastHit> out;
    detail::Use().Raycast(origin, direction, maxDistance, layerMask, nullptr, &out);
    return out;
}

std::vector<Collider*> Physics::OverlapSphere(const Vec3& center, float radius, int layerMask) {
    std::vector<Collider*> out;
    detail::Use().Overlap(center, radius, layerMask, false, out);
    return out;
}

// Stops at the first overlap, so out holds at most one collider.
bool Physics::CheckSphere(const Vec3& center, float radius, int layerMask) {
    std::vector<Collider*> out;
    detail::Use().Overlap(center, radius, layerMask, true, out);
    return !out.empty();
}

}  // namespace pileup
