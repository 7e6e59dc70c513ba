#pragma once
// A rigid body. The colliders on its object and on its descendants (down to any descendant with
// its own body) make one compound body whose origin (and centre of mass) is the object's origin.
// The body follows the physics simulation; code that moves its transform teleports it (velocity
// kept) at the next physics step.
#include <cstdint>

#include "platform/core/Component.h"
#include "platform/core/MathTypes.h"
#include "platform/physics/Physics.h"

namespace pileup {

namespace detail {
struct PhysObject;
class PhysicsImpl;
}  // namespace detail

enum RigidbodyConstraints : int {
    kConstraintsNone = 0,
    kFreezePositionX = 2,
    kFreezePositionY = 4,
    kFreezePositionZ = 8,
    kFreezeRotationX = 16,
    kFreezeRotationY = 32,
    kFreezeRotationZ = 64,
    kFreezePosition = 14,
    kFreezeRotation = 112,
    kFreezeAll = 126,
};

class Rigidbody : public Component {
public:
    static constexpr float kDefaultSleepDelay = 2.f;  // Bullet's own
    Rigidbody();
    ~Rigidbody() override;

    float mass() const { return mass_; }
    void SetMass(float mass);  // clamped to 1e-7 .. 1e9
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool value);
    // Kinematic bodies follow their transform (or MovePosition) and push dynamic bodies.
    bool isKinematic() const { return isKinematic_; }
    void SetIsKinematic(bool value);
    // Per step, velocity is multiplied by 1 / (1 + drag * dt).
    float drag() const { return drag_; }
    void SetDrag(float drag);
    float angularDrag() const { return angularDrag_; }
    void SetAngularDrag(float drag);
    int constraints() const { return constraints_; }
    void SetConstraints(int constraints);  // RigidbodyConstraints bits, world axes

    Vec3 velocity() const;
    void SetVelocity(const Vec3& v);
    Vec3 angularVelocity() const;  // radians per second
    void SetAngularVelocity(const Vec3& w);

    // Continuous modes act over the next physics step; instant modes change the velocity now.
    void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
    // A push away from `position`:
    //   P = the point of the body's colliders nearest to `position` (the centre of mass when it
    //   has none; `position` itself when inside), d = |P - position|;
    //   nothing when d > radius; radius <= 0 is refused (logged once);
    //   magnitude = explosionForce * (1 - d / radius): linear, full at the centre, 0 at the radius;
    //   direction = from (position - (0, upwardsModifier, 0)) to P, so a positive upward modifier
    //   lowers the apparent centre and lifts the body; applied at P (off-centre pushes spin it).
    void AddExplosionForce(float explosionForce, const Vec3& position, float radius, float upwardsModifier = 0.f,
                           ForceMode mode = ForceMode::Force);

    void Sleep();  // zeroes the velocities; a contact, force or velocity change wakes it
    void WakeUp();
    bool IsSleeping() const;
    // Seconds a body stays at rest (under 0.8 units/s and 1 radian/s) before it falls asleep,
    // with every body it touches once they may all sleep. 2 unless set; shorter, never longer.
    float sleepDelay() const { return sleepDelay_; }
    void SetSleepDelay(float seconds);

    // Moves the body at the next step: kinematic bodies sweep there (pushing what is in the way);
    // dynamic ones are teleported, keeping their velocity.
    void MovePosition(const Vec3& position);
    void MoveRotation(const Quat& rotation);

    // The body's pose (its transform's, while code has moved the transform since the last step).
    Vec3 position() const;
    Quat rotation() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class detail::PhysicsImpl;
    bool Finite(const Vec3& v, uint8_t kind, const char* what) const;
    void WarnOnce(uint8_t kind, const char* what) const;

    float mass_ = 1.f;
    float drag_ = 0.f;
    float angularDrag_ = 0.05f;
    float sleepDelay_ = kDefaultSleepDelay;
    int constraints_ = 0;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    mutable uint8_t warned_ = 0;
    Vec3 pendingVelocity_{0.f};  // set before the body joined the world
    Vec3 pendingAngular_{0.f};
    detail::PhysObject* obj_ = nullptr;
};

}  // namespace pileup
