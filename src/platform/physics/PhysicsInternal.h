#pragma once
// Private to the physics area: the Bullet world and the records behind the public components.
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-variable"
#pragma GCC diagnostic ignored "-Wdeprecated-copy"
#include <btBulletDynamicsCommon.h>
#pragma GCC diagnostic pop

#include "platform/core/GameObject.h"
#include "platform/core/Object.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"

namespace pileup::detail {

inline btVector3 ToBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
inline btQuaternion ToBt(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Vec3 ToVec(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
inline Quat ToQuat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

inline bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool Finite(const Quat& q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }
inline bool Finite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

enum class ObjKind : uint8_t { Body, Static, Trigger };

// Broadphase groups. Layers never filter contacts; groups only keep statics from meeting statics.
enum : int {
    kGroupDynamic = 1,
    kGroupStatic = 2,
    kGroupKinematic = 4,
    kGroupTrigger = 8,  // a trigger riding a body
    kGroupStaticTrigger = 16,
};

// One transform between a collider and its body, as it was when the collider was placed.
struct ChainLink {
    const Transform* t;
    Vec3 pos;
    Quat rot;
    Vec3 scale;
};

struct PhysObject;

struct ColliderState {
    PhysObject* obj = nullptr;
    int slot = -1;
    bool queued = false;           // waiting in the dirty list
    bool registered = false;       // enabled on an active object
    std::vector<ChainLink> chain;  // from the collider's transform up to its body's (not included)
    // Revisions when the chain was last seen. A body move bumps both by the same amount; a change
    // anywhere below the body bumps only the collider's, so equal steps mean the chain is as it was.
    uint64_t colliderRev = 0, bodyRev = 0;
    btTransform local = btTransform::getIdentity();  // pose in the collision object's frame
    btTransform ride = btTransform::getIdentity();   // a trigger riding a body: pose in the body's frame
    btVector3 dims{0, 0, 0};                         // box half extents; sphere radius in x
    Vec3 scale{1.f};                                 // lossy scale the dims were built with
    int pairs = 0;                                   // live pair records
};

// One Bullet collision object: a body with its compound, a static collider, or a trigger.
struct PhysObject {
    ObjKind kind = ObjKind::Static;
    std::unique_ptr<btCollisionObject> object;  // a btRigidBody for bodies
    std::unique_ptr<btCollisionShape> shape;
    std::vector<std::unique_ptr<btCollisionShape>> childShapes;
    btCompoundShape* compound = nullptr;
    std::vector<Collider*> colliders;  // child index -> collider; null once it left
    Rigidbody* rb = nullptr;           // Body: its component. Trigger: the body it rides, or null
    int listIndex = -1;
    bool queued = false, dead = false, inWorld = false;
    bool kinematic = false;
    bool activeBefore = false;
    bool movedKinematic = false;  // moved by MovePosition this step: write the pose back
    bool hasMovePos = false, hasMoveRot = false;
    Vec3 movePos{0.f};
    Quat moveRot{1.f, 0.f, 0.f, 0.f};
    Vec3 bodyScale{1.f};

    btRigidBody* body() const { return static_cast<btRigidBody*>(object.get()); }
    Collider* ColliderAt(int index) const {
        if (colliders.size() == 1) return colliders[0];
        if (index >= 0 && static_cast<size_t>(index) < colliders.size()) return colliders[static_cast<size_t>(index)];
        return nullptr;
    }
};

struct PairKey {
    const Collider* a;
    const Collider* b;
    bool operator==(const PairKey& o) const { return a == o.a && b == o.b; }
};
struct PairKeyHash {
    size_t operator()(const PairKey& k) const {
        auto x = reinterpret_cast<uintptr_t>(k.a), y = reinterpret_cast<uintptr_t>(k.b);
        return std::hash<uintptr_t>()(x * 0x9E3779B97F4A7C15ull ^ (y + 0x632BE59BD9B4E019ull + (x << 6)));
    }
};

struct PairRecord {
    PairKey key{nullptr, nullptr};
    Collider* a = nullptr;  // body0's side when the pair began
    Collider* b = nullptr;
    btVector3 va{0, 0, 0}, vb{0, 0, 0};                  // velocities when the touch began, before the solver
    std::vector<const btPersistentManifold*> manifolds;  // with points
    // Emptied this step. Bullet's compound refresh empties a sliding child's manifold and refills
    // it in the same step, so the mapping is kept until the step ends.
    std::vector<const btPersistentManifold*> ended;
    int count = 0;  // manifolds with points
    bool touching = false, trigger = false, changed = false;
};

enum class EventType : uint8_t { CollisionEnter, CollisionExit, TriggerEnter, TriggerExit };

struct PendingEvent {
    EventType type;
    Ref<Collider> a, b;
    Ref<Rigidbody> rbA, rbB;
    Vec3 va{0.f}, vb{0.f};
    std::vector<ContactPoint> contacts;  // normals toward a
};

enum WarnKind : uint8_t {
    kWarnQueryInput = 1,
    kWarnTransform = 2,
    kWarnSimulation = 4,
    kWarnCollider = 8,
};

class PhysicsImpl {
public:
    // The world, created on first use; after a test reset, recreated once nothing is left in it.
    static PhysicsImpl& Get();
    static PhysicsImpl* Current();  // null before first use; never recreates

    PhysicsImpl();
    ~PhysicsImpl();

    // Component notifications.
    void ColliderEnabled(Collider* c);
    void ColliderDisabled(Collider* c);
    void ColliderChanged(Collider* c);
    void BodyEnabled(Rigidbody* rb);
    void BodyDisabled(Rigidbody* rb);
    void BodyChanged(Rigidbody* rb);  // kinematic switch: rebuild
    void ApplyBodySettings(PhysObject* o);
    void UpdateMass(PhysObject* o);
    Rigidbody* FindBody(const GameObject* go) const;

    // Stepping.
    void Step(float dt);
    void SyncTransforms();
    void PrepareQuery();
    void Reset();

    // Queries (Queries.cpp).
    bool Raycast(const Vec3& origin, const Vec3& dir, float maxDistance, int mask, RaycastHit* nearest,
                 std::vector<RaycastHit>* all);
    void Overlap(const Vec3& center, float radius, int mask, bool firstOnly, std::vector<Collider*>& out);

    void WarnOnce(uint8_t kind, const char* text);
    static ColliderState& State(Collider* c) { return *c->state_; }
    static const ColliderState& State(const Collider* c) { return *c->state_; }
    static Vec3 CenterOf(const Collider* c) { return c->LocalCenter(); }
    static Vec3 HalfExtentsOf(const Collider* c) { return c->LocalHalfExtents(); }
    static bool IsSphere(const Collider* c) { return c->kind_ == Collider::ShapeKind::Sphere; }
    static PhysObject* ObjOf(const Rigidbody* rb) { return rb->obj_; }

    // Contact callbacks from Bullet's narrowphase.
    void ContactStarted(const btPersistentManifold* m);
    void ContactEnded(const btPersistentManifold* m);

    std::unique_ptr<btOverlapFilterCallback> filter;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    btEmptyShape emptyShape;

    std::vector<PhysObject*> bodies;  // Body objects
    std::vector<PhysObject*> others;  // Static and Trigger objects
    // Beside each of `others`, index for index: what a step's move check reads first, so that
    // objects which have not moved cost one look each.
    struct OtherSlot {
        Transform* transform = nullptr;  // its collider's, while it has one
        bool rides = false;              // a trigger riding a body
    };
    std::vector<OtherSlot> otherSlots;
    // Their transforms, watched: a step looks only at those that moved (and at the riders).
    std::unordered_multimap<const Transform*, PhysObject*> byTransform;
    std::vector<size_t> toCheck;
    std::vector<Collider*> dirtyColliders;
    std::vector<PhysObject*> dirtyObjects;
    std::unordered_map<const GameObject*, Rigidbody*> bodyByObject;
    std::unordered_map<PairKey, PairRecord, PairKeyHash> pairs;
    std::unordered_map<const btPersistentManifold*, PairRecord*> manifoldPairs;  // records never move
    std::vector<PairRecord*> changedPairs;
    std::vector<PendingEvent> events;
    int touching = 0;
    int rebuilds = 0;
    int colliders = 0;
    bool aabbStale = false;
    bool resetPending = false;
    float dampingDt = 0.f;
    uint8_t warned = 0;
    Vec3 gravity{0.f, -9.81f, 0.f};

private:
    void MarkDirty(Collider* c);
    void MarkDirty(PhysObject* o);
    void Resolve(Collider* c);
    void Detach(Collider* c);
    PhysObject* NewObject(ObjKind kind);
    void FreeObject(PhysObject* o);
    void UpdateSlot(PhysObject* o);  // after an object's collider or riding body changed
    void Unmap(PhysObject* o, Transform* t);

public:
    void Sync();

private:
    void Rebuild(PhysObject* o);
    void RebuildBody(PhysObject* o);
    void RebuildSingle(PhysObject* o);
    void Place(Collider* c, const Transform* body, const Vec3& bodyPos, const Quat& bodyRot);
    btCollisionShape* MakeShape(const Collider* c, std::unique_ptr<btCollisionShape>& owner);
    void UpdateDamping(PhysObject* o, float dt);
    void CheckMoves();
    void ApplyMoves(bool inStep);
    void HastenSleep();
    void WriteBack();
    void CollectEvents();
    void Dispatch();
    void DropPairs(Collider* c);
    void ErasePair(PairRecord* rec);
    void TouchPair(PairRecord* rec);
    bool Teleport(PhysObject* o, const Vec3& p, const Quat& q);
};

// Solver settings shared with the raw-Bullet benchmark.
void ConfigureSolver(btDiscreteDynamicsWorld& w);
// Registers the engine system and returns the world.
PhysicsImpl& Use();
btVector3 VelocityOf(const btCollisionObject* co);
// World pose of a collider that is part of the world.
inline btTransform WorldPose(const Collider* c) {
    const ColliderState& s = PhysicsImpl::State(c);
    return s.obj->object->getWorldTransform() * s.local;
}

}  // namespace pileup::detail
