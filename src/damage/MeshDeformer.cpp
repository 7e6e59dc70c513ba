#include "damage/MeshDeformer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <glm/geometric.hpp>

#include "car/PhysicsLayers.h"
#include "car/PlayerCarController.h"
#include "damage/DamageCalculator.h"
#include "damage/PartialBodyPartSplitController.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/ImpactSounds.h"
#include "platform/core/GameObject.h"
#include "platform/core/Mesh.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/gfx/MeshFilter.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"

namespace pileup {

namespace {

constexpr size_t kVerticesPerFrame = 1000;
// Impacts hand their routines the relative velocity scaled down by this.
constexpr float kContactVelocityScale = 0.02f;

struct DentParams {
    Vec3 contact;  // mesh-local
    Vec3 force;    // mesh-local direction, already scaled by the impact speed
    float radius;
    float impactDamage;
    float maxDeformation;
};

void DentBlock(Vec3* v, const Vec3* original, size_t originalCount, size_t begin, size_t end, const DentParams& p, float reach2,
               std::vector<uint32_t>& reached);

// Dents vertices [begin, end), listing those within reach (even if they did not move) in `reached`.
void DentRange(Vec3* v, const Vec3* original, size_t originalCount, size_t begin, size_t end, const DentParams& p,
               std::vector<uint32_t>& reached) {
    // Cheap squared reject first; the exact test below decides (a vertex exactly on the radius counts).
    const float reach = p.radius * 1.0001f;
    const float reach2 = reach * reach + FLT_MIN;
    // A block with no vertex in reach (most of them: a dent reaches a tenth of a panel) is passed
    // over in one branch-free test; the exact per-vertex test runs only in blocks with a hit.
    constexpr size_t kBlock = 16;
    for (size_t j0 = begin; j0 < end; j0 += kBlock) {
        const size_t j1 = std::min(j0 + kBlock, end);
        bool any = false;
        for (size_t j = j0; j < j1; ++j) {
            const Vec3 diff = v[j] - p.contact;
            any |= diff.x * diff.x + diff.y * diff.y + diff.z * diff.z <= reach2;
        }
        if (any) DentBlock(v, original, originalCount, j0, j1, p, reach2, reached);
    }
}

// The exact test and the move for vertices [begin, end).
void DentBlock(Vec3* v, const Vec3* original, size_t originalCount, size_t begin, size_t end, const DentParams& p, float reach2,
               std::vector<uint32_t>& reached) {
    for (size_t j = begin; j < end; ++j) {
        const Vec3 diff = v[j] - p.contact;
        const float d2 = diff.x * diff.x + diff.y * diff.y + diff.z * diff.z;
        if (d2 > reach2) continue;
        const float d = std::sqrt(d2);
        if (!(d <= p.radius)) continue;
        Vec3 moved = v[j] + p.force * (p.radius - d) * p.impactDamage;
        if (j < originalCount) {
            const Vec3 offset = moved - original[j];
            const float len = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
            if (len > p.maxDeformation) {
                const Vec3 unit = len > 0.00001f ? offset / len : Vec3(0.f);
                moved = original[j] + unit * p.maxDeformation;
            }
        }
        v[j] = moved;
        reached.push_back(static_cast<uint32_t>(j));
    }
}

}  // namespace

DamageCalculator* MeshDeformer::GetDamageCalculator() const { return damageCalculator.get(); }
Rigidbody* MeshDeformer::MyBody() const { return myBody.get(); }

void MeshDeformer::Start() {
    partialBodyPartSplitController = GetComponentInParent<PartialBodyPartSplitController>();
    damageCalculator = GetComponentInParent<DamageCalculator>();
    myBody = GetComponentInParent<Rigidbody>();
    if (Rigidbody* body = myBody.get(); body && body->gameObject()->layer() == layers::kPlayerCar) {
        if (auto* player = GetComponentInParent<PlayerCarController>()) player->carBody = bodyPartParent;
    }
    CaptureOriginals();
}

void MeshDeformer::CaptureOriginals() {
    if (captured_) return;
    captured_ = true;
    originalVertices.assign(meshFilters.size(), {});
    for (size_t i = 0; i < meshFilters.size(); ++i) {
        MeshFilter* mf = meshFilters[i].get();
        if (!mf || !mf->mesh) continue;
        // Read without copying: a car keeps its model's shared mesh until its first dent, and
        // most cars of a run are never dented.
        originalVertices[i] = mf->sharedMesh()->vertices();
        if (mf->HasOwnMesh()) mf->sharedMesh()->MarkDynamic();
    }
}

void MeshDeformer::Deform(const Collision& collision, bool isCollisionLayerGround) {
    const Vec3* first = collision.contacts.empty() ? nullptr : &collision.contacts.front().point;
    Deform(collision.relativeVelocity, first, isCollisionLayerGround);
}

void MeshDeformer::Deform(const Vec3& relativeVelocity, const Vec3* firstContact, bool isCollisionLayerGround) {
    if (isPlayerCar) return;
    if (!(Time::time() > nextTimeDeform)) return;
    const float speed = glm::length(relativeVelocity);
    if (DamageCalculator* dc = damageCalculator.get()) dc->GiveDamage(speed);
    // A record without contact points has nothing to split or dent at.
    if (!firstContact) return;
    if (auto* split = partialBodyPartSplitController.get(); split && !isCollisionLayerGround) split->Hit(speed, *firstContact);
    if (!(speed > minVelocity)) return;
    CaptureOriginals();  // an impact before the first frame measures from the meshes as they are now
    const Vec3 contactPoint = *firstContact;
    const Vec3 contactVelocity = relativeVelocity * kContactVelocityScale;
    for (size_t i = 0; i < meshFilters.size(); ++i) {
        MeshFilter* mf = meshFilters[i].get();
        if (!mf || !mf->mesh) continue;
        std::shared_ptr<Mesh> own = mf->mesh();  // the car's own copy from its first dent on
        own->MarkDynamic();
        StartCoroutine(DeformationMesh(std::move(own), &mf->transform(), contactPoint, contactVelocity, static_cast<int>(i),
                                       isCollisionLayerGround));
    }
    nextTimeDeform = Time::time() + delayTimeDeform;
}

Routine MeshDeformer::DeformationMesh(std::shared_ptr<Mesh> mesh, Transform* localTransform, Vec3 contactPoint,
                                      Vec3 contactVelocity, int i, bool isCollisionLayerGround) {
    std::vector<uint32_t> reached;
    reached.reserve(256);
    FlyCar(contactPoint, contactVelocity, isCollisionLayerGround);
    DentParams p;
    p.contact = localTransform->InverseTransformPoint(contactPoint);
    p.force = localTransform->InverseTransformDirection(contactVelocity);
    std::vector<Vec3> vertices = mesh->vertices();
    const uint64_t copiedAt = mesh->ChangeCount();
    p.radius = isCollisionLayerGround ? deformationRadius * 0.5f : deformationRadius;

    const size_t n = vertices.size();
    size_t j = 0;
    while (j < n) {
        // Work up to and including the next multiple of 1000, then pause a frame after it.
        const size_t pauseAt = (j + kVerticesPerFrame - 1) / kVerticesPerFrame * kVerticesPerFrame;
        const size_t end = std::min(pauseAt + 1, n);
        p.impactDamage = impactDamage;
        p.maxDeformation = maxDeformation;
        const auto& originals =
            static_cast<size_t>(i) < originalVertices.size() ? originalVertices[static_cast<size_t>(i)] : kNoOriginals;
        DentRange(vertices.data(), originals.data(), originals.size(), j, end, p, reached);
        j = end;
        if (pauseAt < n) co_await NextFrame();
    }
    if (!reached.empty()) {
        // Only the faces round the moved vertices changed (a dent reaches a tenth of a panel),
        // unless the mesh was written while this routine worked on its copy.
        const bool onlyThese = mesh->ChangeCount() == copiedAt;
        mesh->MutableVertices().swap(vertices);  // `vertices` now holds the positions before the dent
        mesh->MarkChanged();
        if (onlyThese) {
            mesh->RecalculateNormalsAround(reached);
            mesh->RecalculateBoundsAround(reached, vertices);
        } else {
            mesh->RecalculateNormals();
            mesh->RecalculateBounds();
        }
    }
    co_await NextFrame();
}

void MeshDeformer::FlyCar(Vec3 contactPoint, Vec3 contactVelocity, bool isCollisionLayerGround) {
    if (!(Time::time() > nextTimeCrash)) return;
    if (!isCollisionLayerGround && glm::length(contactVelocity) > 0.2f) {
        if (Rigidbody* body = myBody.get())
            body->AddExplosionForce(power, (contactPoint + transform().position()) / 2.f, radius, upwardModifier);
    }
    if (!impactClips.empty()) {
        // Never the variant heard just before; louder and brighter the harder the hit.
        const int k = Random::Range(0, ImpactDrawRange(impactClips.size()));
        const ImpactSound sound = ChooseImpact(impactClips, glm::length(contactVelocity) / kContactVelocityScale, k);
        if (AudioSource* src = audioSource.get()) src->PlayOneShot(sound.clip, sound.volume, sound.pitch);
    }
    nextTimeCrash = Time::time() + delayTimeCrash;
}

}  // namespace pileup
