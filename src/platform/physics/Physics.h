#pragma once
// Rigid-body physics over Bullet, as the game sees it: collision records, ray casts and sphere
// overlaps. No Bullet type appears here.
//
// Semantics, decided once:
// - Every layer collides with every other. A query's layer mask is tested against the layer of
//   each collider's own object, read at the moment of the query, so SetLayer takes effect at once.
// - Queries never see triggers.
// - Queries see the world as of the last physics step plus colliders and bodies added, removed,
//   enabled or disabled since. Transforms moved by code reach the physics world at the next
//   step, or at once through Physics::SyncTransforms() (or with autoSyncTransforms on).
// - A ray that starts inside a collider does not hit that collider.
// - Collision and trigger callbacks run inside the physics step, after the solver, on every
//   component of the object that owns the body and of the collider's own object (when it differs),
//   as long as that object is active (a disabled component still hears them, as the game expects).
//   They fire per pair of colliders: enter once when the pair begins to touch, exit when it stops.
//   A collider that is disabled or destroyed leaves its pairs without an exit.
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/core/MathTypes.h"

namespace pileup {

class Collider;
class Rigidbody;
class Transform;
class GameObject;

constexpr int kAllLayers = -1;
constexpr int LayerBit(int layer) { return static_cast<int>(1u << static_cast<unsigned>(layer & 31)); }
constexpr bool LayerInMask(int layer, int mask) { return (mask & LayerBit(layer)) != 0; }

enum class ForceMode {
    Force,           // continuous, scaled by 1 / mass
    Acceleration,    // continuous, mass-independent
    Impulse,         // instant, scaled by 1 / mass
    VelocityChange,  // instant, mass-independent
};

struct ContactPoint {
    Vec3 point{0.f};   // midway between the two surfaces
    Vec3 normal{0.f};  // points from the other collider toward this one
    float separation = 0.f;
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

// What a collision callback receives. Pointers are valid for the call.
struct Collision {
    GameObject* gameObject = nullptr;  // the other collider's own object (its layer and tag count)
    Collider* collider = nullptr;      // the other collider
    Rigidbody* rigidbody = nullptr;    // the other body; null for a static collider
    Transform* transform = nullptr;    // the other collider's transform
    Collider* thisCollider = nullptr;  // the receiving side's collider of the pair
    // Other body's velocity minus this body's, when the touch began and before the solver
    // resolved it (on exit: at the step it ended).
    Vec3 relativeVelocity{0.f};
    std::vector<ContactPoint> contacts;  // empty on exit

    int contactCount() const { return static_cast<int>(contacts.size()); }
    const ContactPoint& GetContact(int i) const { return contacts.at(static_cast<size_t>(i)); }
};

struct RaycastHit {
    Vec3 point{0.f};
    Vec3 normal{0.f};
    float distance = 0.f;
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;  // the body the collider belongs to, if any
    Transform* transform = nullptr;  // the collider's transform
};

class Physics {
public:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    // Creates the physics world and registers it with the engine (physics components do it too).
    static void Init();

    static Vec3 gravity();
    static void SetGravity(const Vec3& g);

    // Queries sync moved transforms first when this is on (off by default, as in the game's engine).
    static inline bool autoSyncTransforms = false;
    // Teleports bodies and static colliders whose transforms code moved, now.
    static void SyncTransforms();

    // The nearest hit along the ray within maxDistance (an infinite distance is capped at 1e6).
    static bool Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance = kInfinity,
                        int layerMask = kAllLayers);
    static bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance = kInfinity, int layerMask = kAllLayers);
    // Every hit along the ray, one per collider, nearest first.
    static std::vector<RaycastHit> RaycastAll(const Vec3& origin, const Vec3& direction, float maxDistance = kInfinity,
                                              int layerMask = kAllLayers);
    // Colliders that touch or overlap the sphere (a touch counts).
    static std::vector<Collider*> OverlapSphere(const Vec3& center, float radius, int layerMask = kAllLayers);
    static bool CheckSphere(const Vec3& center, float radius, int layerMask = kAllLayers);
};

}  // namespace pileup
