#include "damage/MeshDeformer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <glm/common.hpp>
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
               std::vector<uint32_t>& moved);

constexpr size_t kBlock = 16;

// Cheap squared reject first; the exact test decides (a vertex exactly on the radius counts).
float Reach2(const DentParams& p) {
    const float reach = p.radius * 1.0001f;
    return reach * reach + FLT_MIN;
}

// Dents vertices [begin, end), listing those that moved in `moved`.
void DentRange(Vec3* v, const Vec3* original, size_t originalCount, size_t begin, size_t end, const DentParams& p,
               std::vector<uint32_t>& moved) {
    const float reach2 = Reach2(p);
    // A block with no vertex in reach (most of them: a dent reaches a tenth of a panel) is passed
    // over in one branch-free test; the exact per-vertex test runs only in blocks with a hit.
    for (size_t j0 = begin; j0 < end; j0 += kBlock) {
        const size_t j1 = std::min(j0 + kBlock, end);
        bool any = false;
        for (size_t j = j0; j < j1; ++j) {
            const Vec3 diff = v[j] - p.contact;
            any |= diff.x * diff.x + diff.y * diff.y + diff.z * diff.z <= reach2;
        }
        if (any) DentBlock(v, original, originalCount, j0, j1, p, reach2, moved);
    }
}

void BoxOf(const Vec3* v, size_t begin, size_t end, Vec3& lo, Vec3& hi) {
    Vec3 l = v[begin], h = v[begin];
    for (size_t j = begin + 1; j < end; ++j) {
        l = glm::min(l, v[j]);
        h = glm::max(h, v[j]);
    }
    lo = l;
    hi = h;
}

// The same as DentRange over blocks aligned to kBlock from vertex 0, each passed over when its
// box lies out of reach. The box's gap to the contact, squared and summed in the same order
// and rounding as a vertex's distance, is never more than any of its vertices': no vertex the
// exact test would take is passed over. With `build`, each box is made before its test; a
// block that was dented gets its box again.
void DentRangeBoxed(Vec3* v, size_t n, const Vec3* original, size_t originalCount, size_t begin, size_t end, const DentParams& p,
                    Vec3* lo, Vec3* hi, bool build, std::vector<uint32_t>& moved) {
    const float reach2 = Reach2(p);
    const Vec3 c = p.contact;
    for (size_t b = begin / kBlock; b * kBlock < end; ++b) {
        const size_t b0 = b * kBlock, b1 = std::min(b0 + kBlock, n);
        if (build) BoxOf(v, b0, b1, lo[b], hi[b]);
        const float gx = std::max(std::max(lo[b].x - c.x, c.x - hi[b].x), 0.f);
        const float gy = std::max(std::max(lo[b].y - c.y, c.y - hi[b].y), 0.f);
        const float gz = std::max(std::max(lo[b].z - c.z, c.z - hi[b].z), 0.f);
        if (gx * gx + gy * gy + gz * gz > reach2) continue;
        const size_t listed = moved.size();
        DentBlock(v, original, originalCount, std::max(b0, begin), std::min(b1, end), p, reach2, moved);
        if (moved.size() != listed) BoxOf(v, b0, b1, lo[b], hi[b]);
    }
}

// The exact test and the move for vertices [begin, end). A vertex already held at its deepest
// dent (an impact on the same spot again) stays where it is and is not listed: nothing round
// it needs new normals.
void DentBlock(Vec3* v, const Vec3* original, size_t originalCount, size_t begin, size_t end, const DentParams& p, float reach2,
               std::vector<uint32_t>& moved) {
    for (size_t j = begin; j < end; ++j) {
        const Vec3 diff = v[j] - p.contact;
        const float d2 = diff.x * diff.x + diff.y * diff.y + diff.z * diff.z;
        if (d2 > reach2) continue;
        const float d = std::sqrt(d2);
        if (!(d <= p.radius)) continue;
        Vec3 to = v[j] + p.force * (p.radius - d) * p.impactDamage;
        if (j < originalCount) {
            const Vec3 offset = to - original[j];
            const float len = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
            if (len > p.maxDeformation) {
                const Vec3 unit = len > 0.00001f ? offset / len : Vec3(0.f);
                to = original[j] + unit * p.maxDeformation;
            }
        }
        if (to == v[j]) continue;
        v[j] = to;
        moved.push_back(static_cast<uint32_t>(j));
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
        // A model's mesh still shared with other cars is copied for this car at its first
        // dent, not here: a scene's cars all start in its first frame, and most never dent.
        const std::shared_ptr<Mesh>& m = mf->sharedMesh();
        originalVertices[i] = m->SharedVertices();
        if (mf->HasOwnMesh()) m->MarkDynamic();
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
        std::shared_ptr<Mesh> own = mf->mesh();  // this car's own copy from now on
        own->MarkDynamic();
        StartCoroutine(DeformationMesh(std::move(own), &mf->transform(), contactPoint, contactVelocity, static_cast<int>(i),
                                       isCollisionLayerGround));
    }
    nextTimeDeform = Time::time() + delayTimeDeform;
}

Routine MeshDeformer::DeformationMesh(std::shared_ptr<Mesh> mesh, Transform* localTransform, Vec3 contactPoint,
                                      Vec3 contactVelocity, int i, bool isCollisionLayerGround) {
    const size_t slot = static_cast<size_t>(i);
    if (scratch_.size() <= slot) scratch_.resize(slot + 1);
    if (!scratch_[slot]) scratch_[slot] = std::make_unique<DentScratch>();
    DentScratch* kept = scratch_[slot]->busy ? nullptr : scratch_[slot].get();
    // Hands the kept buffers back however the routine ends (also when stopped part way).
    struct Release {
        DentScratch* s;
        ~Release() {
            if (s) s->busy = false;
        }
    } release{kept};
    std::vector<Vec3> ownVertices;
    std::vector<uint32_t> ownReached;
    std::vector<Vec3>& vertices = kept ? kept->vertices : ownVertices;
    std::vector<uint32_t>& moved = kept ? kept->moved : ownReached;
    moved.clear();
    moved.reserve(256);
    FlyCar(contactPoint, contactVelocity, isCollisionLayerGround);
    DentParams p;
    p.contact = localTransform->InverseTransformPoint(contactPoint);
    p.force = localTransform->InverseTransformDirection(contactVelocity);
    vertices.assign(mesh->vertices().begin(), mesh->vertices().end());
    const uint64_t copiedAt = mesh->ChangeCount();
    p.radius = isCollisionLayerGround ? deformationRadius * 0.5f : deformationRadius;

    const size_t n = vertices.size();
    const size_t blocks = (n + kBlock - 1) / kBlock;
    bool build = true;
    if (kept) {
        kept->busy = true;
        build = !(kept->at == copiedAt && kept->mesh.lock() == mesh && kept->lo.size() == blocks);
        kept->at = 0;  // the boxes follow this copy from here on
        kept->mesh = mesh;
        kept->lo.resize(blocks);
        kept->hi.resize(blocks);
    }
    size_t j = 0;
    while (j < n) {
        // Work up to and including the next multiple of 1000, then pause a frame after it.
        const size_t pauseAt = (j + kVerticesPerFrame - 1) / kVerticesPerFrame * kVerticesPerFrame;
        const size_t end = std::min(pauseAt + 1, n);
        p.impactDamage = impactDamage;
        p.maxDeformation = maxDeformation;
        const std::vector<Vec3>& originals = OriginalVertices(slot);
        if (kept)
            DentRangeBoxed(vertices.data(), n, originals.data(), originals.size(), j, end, p, kept->lo.data(), kept->hi.data(),
                           build, moved);
        else
            DentRange(vertices.data(), originals.data(), originals.size(), j, end, p, moved);
        j = end;
        if (pauseAt < n) co_await NextFrame();
    }
    if (!moved.empty()) {
        // Only the faces round the moved vertices changed (a dent reaches a tenth of a panel),
        // unless the mesh was written while this routine worked on its copy.
        const bool onlyThese = mesh->ChangeCount() == copiedAt;
        mesh->MutableVertices().swap(vertices);  // `vertices` now holds the positions before the dent
        mesh->MarkChanged();
        if (onlyThese) {
            mesh->RecalculateNormalsAround(moved);
            if (kept && n > 0) {
                // Every block's box is up to date: the mesh's box is theirs.
                Vec3 lo = kept->lo[0], hi = kept->hi[0];
                for (size_t b = 1; b < blocks; ++b) {
                    lo = glm::min(lo, kept->lo[b]);
                    hi = glm::max(hi, kept->hi[b]);
                }
                mesh->SetBounds(lo, hi);
            } else {
                mesh->RecalculateBoundsAround(moved, vertices);
            }
        } else {
            mesh->RecalculateNormals();
            mesh->RecalculateBounds();
        }
        if (kept) kept->at = mesh->ChangeCount();  // the mesh is now this copy
    } else if (kept) {
        kept->at = copiedAt;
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
