#pragma once
// Colliders: a box or a sphere in the object's local space. A collider belongs to the nearest
// body on its object or an ancestor; with none it is static. Sizes follow the object's scale.
#include <functional>
#include <memory>

#include "platform/core/Component.h"
#include "platform/core/MathTypes.h"
#include "platform/core/Mesh.h"

namespace pileup {

class Rigidbody;

namespace detail {
struct ColliderState;
class PhysicsImpl;
}  // namespace detail

class Collider : public Component {
public:
    ~Collider() override;

    // A trigger reports enter and exit to both sides and never pushes anything.
    bool isTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool value);

    // The body this collider is part of (nearest enabled one on its object or above), or null.
    Rigidbody* attachedRigidbody() const;

    // World-space box around the collider.
    Bounds bounds() const;

    void OnEnable() override;
    void OnDisable() override;

protected:
    enum class ShapeKind { Box, Sphere };
    explicit Collider(ShapeKind kind);
    void Changed();  // size, centre or kind changed: rebuild what is needed
    bool CheckFinite(const Vec3& v, const char* what);

private:
    friend class detail::PhysicsImpl;
    ShapeKind kind_;
    bool isTrigger_ = false;
    std::unique_ptr<detail::ColliderState> state_;

    // Shape in the object's local space, before scale.
    virtual Vec3 LocalCenter() const = 0;
    virtual Vec3 LocalHalfExtents() const = 0;  // sphere: the radius in x
};

class BoxCollider : public Collider {
public:
    BoxCollider();

    const Vec3& center() const { return center_; }
    void SetCenter(const Vec3& c);
    const Vec3& size() const { return size_; }
    void SetSize(const Vec3& s);
    // Centre and size from bounds in the object's local space (a mesh's bounds).
    void FitBounds(const Bounds& b);

    // Where meshes live (the renderer) tells a fresh box collider its object's mesh bounds, so
    // adding a box collider sizes it to the mesh unless the code set a size first.
    static inline std::function<bool(const GameObject&, Bounds&)> meshBoundsProvider;

    void Awake() override;

private:
    Vec3 LocalCenter() const override { return center_; }
    Vec3 LocalHalfExtents() const override { return size_ * 0.5f; }
    Vec3 center_{0.f};
    Vec3 size_{1.f};
    bool explicitSize_ = false;
};

class SphereCollider : public Collider {
public:
    SphereCollider();

    const Vec3& center() const { return center_; }
    void SetCenter(const Vec3& c);
    float radius() const { return radius_; }
    void SetRadius(float r);

private:
    Vec3 LocalCenter() const override { return center_; }
    Vec3 LocalHalfExtents() const override { return Vec3(radius_); }
    Vec3 center_{0.f};
    float radius_ = 0.5f;
};

}  // namespace pileup
