/*
 * Turns gameplay calls on a body into settings, velocities, forces and queued moves for a Bullet
 * rigid body reached through obj_. Settings go into this object's own fields first and on to the
 * physics side only while obj_ is set. Without obj_, velocities are parked in pending fields,
 * while forces, sleep and moves are dropped. Vectors and rotations are tested for NaN and infinity
 * before Bullet sees them, because one such value would spread through its later sums.
 */
#include "platform/physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/physics/PhysicsInternal.h"

namespace pileup {

using detail::PhysicsImpl;
using detail::ToBt;
using detail::ToQuat;
using detail::ToVec;

namespace {
// Bits of warned_, so a new kind needs its own power of two that still fits in uint8_t.
enum : uint8_t {
    kWarnInput = 1,
    kWarnExplosionInput = 2,
    kWarnExplosionRadius = 4,
    kWarnExplosionCentre = 8,
    kWarnMass = 16,
};

bool IsFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool IsFinite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

// Nearest point of a collider to p (p itself when inside).
btVector3 ClosestPoint(const Collider* c, const btVector3& p) {
    const detail::ColliderState& s = PhysicsImpl::State(c);
    btTransform pose = detail::WorldPose(c);
    // In local space both shapes are centred on the origin and aligned with the axes, so dims.x()
    // serves as a sphere's radius and dims as a box's half extents.
    btVector3 local = pose.invXform(p);
    if (PhysicsImpl::IsSphere(c)) {
        btScalar len = local.length();
        // Also keeps a zero length out of the division below.
        if (len <= s.dims.x()) return p;
        return pose * (local * (s.dims.x() / len));
    }
    // Whatever is not a sphere is treated as a box: with half extents (1, 2, 3), local (5, 0, -4)
    // becomes (1, 0, -3), and a point inside stays where it is.
    btVector3 q(std::clamp(local.x(), -s.dims.x(), s.dims.x()), std::clamp(local.y(), -s.dims.y(), s.dims.y()),
                std::clamp(local.z(), -s.dims.z(), s.dims.z()));
    return pose * q;
}
}  // namespace

Rigidbody::Rigidbody() = default;

Rigidbody::~Rigidbody() {
    // Normally gone already (disable runs before destroy); this covers teardown paths.
    if (obj_)
        if (auto* p = PhysicsImpl::Current()) p->BodyDisabled(this);
}

void Rigidbody::OnEnable() { detail::Use().BodyEnabled(this); }
void Rigidbody::OnDisable() { detail::Use().BodyDisabled(this); }

void Rigidbody::WarnOnce(uint8_t kind, const char* what) const {
    // Velocity, force, torque, move and sleep delay errors share kWarnInput, so the first of them
    // silences the rest for this body.
    if (warned_ & kind) return;
    warned_ |= kind;
    std::string who = gameObject() ? gameObject()->name : std::string("?");
    Log::Warning(std::string("Rigidbody on ") + who + ": " + what);
}

bool Rigidbody::Finite(const Vec3& v, uint8_t kind, const char* what) const {
    if (IsFinite(v)) return true;
    WarnOnce(kind, what);
    return false;
}

void Rigidbody::SetMass(float mass) {
    if (!std::isfinite(mass)) {
        WarnOnce(kWarnMass, "ignored a non-finite mass");
        return;
    }
    // Zero and negative masses become 1e-7, which keeps the inverse mass finite. NaN has to be
    // turned away earlier because clamp would let it through.
    mass_ = std::clamp(mass, 1e-7f, 1e9f);
    if (obj_) PhysicsImpl::Get().UpdateMass(obj_);
}

void Rigidbody::SetUseGravity(bool value) {
    useGravity_ = value;
    if (obj_) PhysicsImpl::Get().ApplyBodySettings(obj_);
}

void Rigidbody::SetIsKinematic(bool value) {
    if (isKinematic_ == value) return;
    isKinematic_ = value;
    if (obj_) PhysicsImpl::Get().BodyChanged(this);
}

void Rigidbody::SetDrag(float drag) {
    if (!std::isfinite(drag)) return;
    drag_ = std::max(drag, 0.f);
    if (obj_) PhysicsImpl::Get().ApplyBodySettings(obj_);
}

void Rigidbody::SetAngularDrag(float drag) {
    if (!std::isfinite(drag)) return;
    angularDrag_ = std::max(drag, 0.f);
    if (obj_) PhysicsImpl::Get().ApplyBodySettings(obj_);
}

void Rigidbody::SetConstraints(int constraints) {
    // Bits outside the mask are dropped, so 127 is stored as 126.
    constraints_ = constraints & kFreezeAll;
    if (obj_) PhysicsImpl::Get().ApplyBodySettings(obj_);
}

Vec3 Rigidbody::velocity() const {
    if (!obj_) return pendingVelocity_;
    return ToVec(obj_->body()->getLinearVelocity());
}

void Rigidbody::SetVelocity(const Vec3& v) {
    if (!Finite(v, kWarnInput, "ignored a non-finite velocity")) return;
    if (!obj_) {
        pendingVelocity_ = v;
        return;
    }
    btRigidBody* b = obj_->body();
    // Bullet's velocity setter does not apply the per-axis factor, so it is done here: (3, 4, 0)
    // with factor (1, 0, 1) becomes (3, 0, 0).
    b->setLinearVelocity(ToBt(v) * b->getLinearFactor());
    // Setting a zero velocity leaves a sleeping body asleep.
    if (v != Vec3(0.f) && !isKinematic_) b->activate();
}

Vec3 Rigidbody::angularVelocity() const {
    if (!obj_) return pendingAngular_;
    return ToVec(obj_->body()->getAngularVelocity());
}

void Rigidbody::SetAngularVelocity(const Vec3& w) {
    if (!Finite(w, kWarnInput, "ignored a non-finite angular velocity")) return;
    if (!obj_) {
        pendingAngular_ = w;
        return;
    }
    btRigidBody* b = obj_->body();
    b->setAngularVelocity(ToBt(w) * b->getAngularFactor());
    if (w != Vec3(0.f) && !isKinematic_) b->activate();
}

void Rigidbody::AddForce(const Vec3& force, ForceMode mode) {
    if (!Finite(force, kWarnInput, "ignored a non-finite force")) return;
    // A zero force returns before activate(), so calling this every step with no push does not
    // keep the body awake.
    if (!obj_ || isKinematic_ || force == Vec3(0.f)) return;
    btRigidBody* b = obj_->body();
    btVector3 f = ToBt(force);
    switch (mode) {
        case ForceMode::Force: b->applyCentralForce(f); break;
        // Bullet divides force by mass, so the factor cancels: an acceleration of 3 on mass 4 is
        // passed as force 12 and comes out as 3.
        case ForceMode::Acceleration: b->applyCentralForce(f * mass_); break;
        case ForceMode::Impulse: b->applyCentralImpulse(f); break;
        // The apply calls include the linear factor themselves; this direct write must do it to
        // respect frozen axes.
        case ForceMode::VelocityChange: b->setLinearVelocity(b->getLinearVelocity() + f * b->getLinearFactor()); break;
    }
    b->activate();
}

void Rigidbody::AddTorque(const Vec3& torque, ForceMode mode) {
    if (!Finite(torque, kWarnInput, "ignored a non-finite torque")) return;
    if (!obj_ || isKinematic_ || torque == Vec3(0.f)) return;
    btRigidBody* b = obj_->body();
    btVector3 t = ToBt(torque);
    switch (mode) {
        case ForceMode::Force: b->applyTorque(t); break;
        case ForceMode::Impulse: b->applyTorqueImpulse(t); break;
        // Mass-independent: straight onto the angular velocity (over one step for Acceleration).
        case ForceMode::Acceleration:
            // Takes effect at the call instead of being accumulated: 10 with a step of 0.02 adds
            // 0.2 rad/s.
            b->setAngularVelocity(b->getAngularVelocity() + t * b->getAngularFactor() * Time::fixedDeltaTime());
            break;
        case ForceMode::VelocityChange: b->setAngularVelocity(b->getAngularVelocity() + t * b->getAngularFactor()); break;
    }
    b->activate();
}

void Rigidbody::AddExplosionForce(float explosionForce, const Vec3& position, float radius, float upwardsModifier, ForceMode mode) {
    if (!std::isfinite(explosionForce) || !IsFinite(position) || !std::isfinite(radius) || !std::isfinite(upwardsModifier)) {
        WarnOnce(kWarnExplosionInput, "ignored an explosion force with a non-finite value");
        return;
    }
    if (!(radius > 0.f)) {
        WarnOnce(kWarnExplosionRadius, "ignored an explosion force with a radius of 0 or less");
        return;
    }
    if (!obj_ || isKinematic_ || explosionForce == 0.f) return;
    PhysicsImpl::Get().Sync();  // colliders added this frame count
    // Tested again because the check above was made before Sync ran.
    if (!obj_) return;
    btRigidBody* b = obj_->body();
    btVector3 centre = ToBt(position);
    btVector3 com = ToBt(this->position());
    // Distance to the body's nearest surface: a big body reaching into the blast is pushed too.
    btVector3 at = com;
    // The centre of mass stays the target if no collider beats this starting distance, as when the
    // body is not in the world.
    btScalar best = BT_LARGE_FLOAT;
    for (const Collider* c : obj_->colliders) {
        if (!c || !obj_->inWorld) continue;
        btVector3 q = ClosestPoint(c, centre);
        btScalar d2 = (q - centre).length2();
        if (d2 < best) {
            best = d2;
            at = q;
        }
    }
    float d = (at - centre).length();
    if (d > radius) return;
    // With force 500, radius 10 and d = 4 the scale is 300. A negative force gives a negative
    // scale and so pulls the body in.
    float scale = explosionForce * (1.f - d / radius);
    btVector3 origin = centre - btVector3(0, upwardsModifier, 0);
    btVector3 dir = at - origin;
    // With no upward modifier and the centre inside a collider, P equals the origin and gives no
    // direction, so the push goes towards the centre of mass instead.
    if (dir.length2() < 1e-12f) dir = com - origin;
    if (dir.length2() < 1e-12f) {
        WarnOnce(kWarnExplosionCentre, "ignored an explosion force centred exactly on the body");
        return;
    }
    btVector3 f = dir.normalized() * scale;
    btVector3 rel = at - com;
    // Finite but huge inputs can still overflow in the arithmetic above.
    if (!IsFinite(f) || !IsFinite(rel)) return;
    switch (mode) {
        case ForceMode::Force: b->applyForce(f, rel); break;
        case ForceMode::Acceleration: b->applyForce(f * mass_, rel); break;
        case ForceMode::Impulse: b->applyImpulse(f, rel); break;
        // The mass cancels in the linear part only; the spin from rel still depends on the body's
        // inertia.
        case ForceMode::VelocityChange: b->applyImpulse(f * mass_, rel); break;
    }
    b->activate();
}

void Rigidbody::Sleep() {
    if (!obj_ || isKinematic_) return;
    btRigidBody* b = obj_->body();
    b->setLinearVelocity(btVector3(0, 0, 0));
    b->setAngularVelocity(btVector3(0, 0, 0));
    // The forced variant sets the state even on a body whose deactivation is disabled, which
    // setActivationState would refuse.
    b->forceActivationState(ISLAND_SLEEPING);
}

void Rigidbody::WakeUp() {
    // The true argument wakes kinematic bodies too, which a plain activate() skips.
    if (obj_) obj_->body()->activate(true);
}

void Rigidbody::SetSleepDelay(float seconds) {
    if (!std::isfinite(seconds)) {
        WarnOnce(kWarnInput, "ignored a non-finite sleep delay");
        return;
    }
    sleepDelay_ = std::clamp(seconds, 0.f, kDefaultSleepDelay);
}

bool Rigidbody::IsSleeping() const { return obj_ && obj_->body()->getActivationState() == ISLAND_SLEEPING; }

void Rigidbody::MovePosition(const Vec3& p) {
    if (!Finite(p, kWarnInput, "ignored a move to a non-finite position") || !obj_) return;
    // Only records the target, so a later call before the step replaces an earlier one.
    obj_->movePos = p;
    obj_->hasMovePos = true;
}

void Rigidbody::MoveRotation(const Quat& q) {
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w)) {
        WarnOnce(kWarnInput, "ignored a move to a non-finite rotation");
        return;
    }
    if (!obj_) return;
    obj_->moveRot = glm::normalize(q);
    obj_->hasMoveRot = true;
}

Vec3 Rigidbody::position() const {
    // A transform changed by code is newer than Bullet's pose, so it answers until the two agree
    // again.
    if (!obj_ || !obj_->inWorld || transform().hasChanged) return transform().position();
    return ToVec(obj_->body()->getWorldTransform().getOrigin());
}

Quat Rigidbody::rotation() const {
    if (!obj_ || !obj_->inWorld || transform().hasChanged) return transform().rotation();
    return ToQuat(obj_->body()->getWorldTransform().getRotation());
}

}  // namespace pileup
