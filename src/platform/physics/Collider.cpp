/*
 * Holds the shape values of box and sphere colliders, tells the physics about them and works out
 * their world bounds. Setters refuse non-finite input, store the value and call Changed, which
 * reaches the physics only while the collider is registered.
 */
#include "platform/physics/Collider.h"

#include <cmath>
#include <string>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/physics/PhysicsInternal.h"

namespace pileup {

using detail::PhysicsImpl;

Collider::Collider(ShapeKind kind) : kind_(kind), state_(std::make_unique<detail::ColliderState>()) {}

// Uses Current and tests it, so a collider may outlive the physics.
Collider::~Collider() {
    if (state_->registered)
        if (auto* p = PhysicsImpl::Current()) p->ColliderDisabled(this);
}

void Collider::OnEnable() { detail::Use().ColliderEnabled(this); }
void Collider::OnDisable() { detail::Use().ColliderDisabled(this); }

void Collider::SetIsTrigger(bool value) {
    if (isTrigger_ == value) return;
    isTrigger_ = value;
    Changed();
}

void Collider::Changed() {
    if (state_->registered) PhysicsImpl::Get().ColliderChanged(this);
}

// Callers return on false, so the old value stays.
bool Collider::CheckFinite(const Vec3& v, const char* what) {
    if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) return true;
    std::string who = gameObject() ? gameObject()->name : std::string("?");
    Log::Warning("Collider on " + who + ": ignored a non-finite " + what);
    return false;
}

Rigidbody* Collider::attachedRigidbody() const {
    if (!gameObject()) return nullptr;
    auto* p = PhysicsImpl::Current();
    return p ? p->FindBody(gameObject()) : nullptr;
}

Bounds Collider::bounds() const {
    const Transform& t = transform();
    Vec3 ls = t.lossyScale();
    Vec3 he = LocalHalfExtents();
    if (kind_ == ShapeKind::Sphere)
        he = Vec3(std::abs(he.x) * std::max({std::abs(ls.x), std::abs(ls.y), std::abs(ls.z)}));
    else
        he = glm::abs(he * ls);
    glm::mat3 r = glm::mat3_cast(t.rotation());
    Bounds b;
    b.center = t.TransformPoint(LocalCenter());
    // Sums each local axis's reach along world axis i: half extents (1, 0.5, 0.5) turned 45
    // degrees about z reach about 1.06 in x.
    for (int i = 0; i < 3; ++i) b.extents[i] = std::abs(r[0][i]) * he.x + std::abs(r[1][i]) * he.y + std::abs(r[2][i]) * he.z;
    return b;
}

// ---- box ----

BoxCollider::BoxCollider() : Collider(ShapeKind::Box) {}

// Mesh bounds apply only if no setter ran before; setting just the centre also keeps the default
// size.
void BoxCollider::Awake() {
    Bounds b;
    if (!explicitSize_ && meshBoundsProvider && meshBoundsProvider(*gameObject(), b)) {
        center_ = b.center;
        size_ = b.Size();
    }
}

void BoxCollider::SetCenter(const Vec3& c) {
    if (!CheckFinite(c, "centre")) return;
    center_ = c;
    explicitSize_ = true;
    Changed();
}

void BoxCollider::SetSize(const Vec3& s) {
    if (!CheckFinite(s, "size")) return;
    size_ = s;
    explicitSize_ = true;
    Changed();
}

// Checks both parts before storing either, then notifies once.
void BoxCollider::FitBounds(const Bounds& b) {
    if (!CheckFinite(b.center, "centre") || !CheckFinite(b.extents, "size")) return;
    center_ = b.center;
    size_ = b.Size();
    explicitSize_ = true;
    Changed();
}

// ---- sphere ----

SphereCollider::SphereCollider() : Collider(ShapeKind::Sphere) {}

void SphereCollider::SetCenter(const Vec3& c) {
    if (!CheckFinite(c, "centre")) return;
    center_ = c;
    Changed();
}

void SphereCollider::SetRadius(float r) {
    if (!CheckFinite(Vec3(r), "radius")) return;
    radius_ = r;
    Changed();
}

}  // namespace pileup
