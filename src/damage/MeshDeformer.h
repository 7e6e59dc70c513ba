#pragma once
// Turns a car's impacts into dents, damage points, a physical kick and an impact sound.
#include <memory>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"
#include "platform/core/MathTypes.h"
#include "platform/core/Routine.h"

namespace pileup {

class AudioSource;
class DamageCalculator;
class GameObject;
class Mesh;
class MeshFilter;
class PartialBodyPartSplitController;
class Rigidbody;
class Transform;
struct Collision;

class MeshDeformer : public Component {
public:
    Transform* bodyPartParent = nullptr;
    bool isPlayerCar = false;
    std::vector<Ref<MeshFilter>> meshFilters;  // entries may be empty
    float impactDamage = 1.f;
    float deformationRadius = 0.5f;
    float maxDeformation = 0.5f;
    float delayTimeDeform = 1.f;
    float minVelocity = 2.f;
    float power = 110.f;
    float radius = 10.f;
    float upwardModifier = 20.f;
    float delayTimeCrash = 0.25f;
    Ref<AudioSource> audioSource;
    std::vector<AudioClipPtr> impactClips;
    Ref<GameObject> colliderParent;

    GameObject* ColliderParent() const { return colliderParent.get(); }

    void Start() override;

    // One impact handed over by the car's deformation controller.
    void Deform(const Collision& collision, bool isCollisionLayerGround);
    // The same, from the parts of a collision record.
    void Deform(const Vec3& relativeVelocity, const Vec3* firstContact, bool isCollisionLayerGround);
    Routine DeformationMesh(std::shared_ptr<Mesh> mesh, Transform* localTransform, Vec3 contactPoint, Vec3 contactVelocity, int i,
                            bool isCollisionLayerGround);
    void FlyCar(Vec3 contactPoint, Vec3 contactVelocity, bool isCollisionLayerGround);

    float NextTimeDeform() const { return nextTimeDeform; }
    float NextTimeCrash() const { return nextTimeCrash; }
    // The first positions of each listed mesh (empty for an empty entry), shared with the
    // model's other cars.
    size_t OriginalVertexSets() const { return originalVertices.size(); }
    const std::vector<Vec3>& OriginalVertices(size_t i) const {
        return i < originalVertices.size() && originalVertices[i] ? *originalVertices[i] : kNoOriginals;
    }
    DamageCalculator* GetDamageCalculator() const;
    Rigidbody* MyBody() const;

private:
    Ref<DamageCalculator> damageCalculator;
    Ref<PartialBodyPartSplitController> partialBodyPartSplitController;
    float nextTimeDeform = 0.f;
    float nextTimeCrash = 0.f;
    std::vector<std::shared_ptr<const std::vector<Vec3>>> originalVertices;
    // Kept per listed mesh between dents: the routine's working copy and list (no allocation
    // per dent) and a box round each run of vertices as the mesh stood when a dent last wrote
    // it, so the next dent passes over the runs out of its reach without reading them. One
    // routine at a time uses them; another on the same mesh meanwhile works as before.
    struct DentScratch {
        std::weak_ptr<Mesh> mesh;  // the mesh the boxes are of
        uint64_t at = 0;           // its change count they hold for (0: none)
        bool busy = false;
        std::vector<Vec3> vertices;
        std::vector<uint32_t> moved;
        std::vector<Vec3> lo, hi;
    };
    std::vector<std::unique_ptr<DentScratch>> scratch_;
    Ref<Rigidbody> myBody;
    bool captured_ = false;
    static inline const std::vector<Vec3> kNoOriginals{};
    void CaptureOriginals();
};

}  // namespace pileup
