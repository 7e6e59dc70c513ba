#include <cfloat>
#include <cmath>
#include <utility>

#include <glm/geometric.hpp>

#include "DamageRig.h"
#include "WebSkip.h"
#include "platform/audio/AudioEngine.h"
#include "platform/core/Routine.h"
#include "platform/core/Time.h"
#include "platform/gfx/Primitives.h"

namespace pileup {
namespace {

using namespace damagetest;

class DeformTest : public DamageTest {
protected:
    // A car without a body: denting, damage and sound only.
    CarRig DentCar(std::vector<std::shared_ptr<Mesh>> meshes) {
        CarOptions s;
        s.body = false;
        s.meshes = std::move(meshes);
        CarRig c = Car(s);
        Frames(1);  // first frames: the deformer captures the meshes
        return c;
    }
    static void Hit(MeshDeformer* d, Vec3 relativeVelocity, Vec3 contact = Vec3(0.f), bool ground = false) {
        d->Deform(relativeVelocity, &contact, ground);
    }
};

TEST_F(DeformTest, DentShowsOnFrameFloorOfNMinusOneOver1000PlusOne) {
    struct Row {
        int vertices, dentFrame;
    } rows[] = {{1, 1}, {500, 1}, {1000, 1}, {1001, 2}, {2000, 2}, {2001, 3}, {2500, 3}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.vertices);
        CarRig c = DentCar({LineMesh(r.vertices)});
        Mesh& mesh = *c.meshes[0]->sharedMesh();
        const uint64_t before = mesh.ChangeCount();
        Hit(c.deformer, Vec3(0.f, 0.f, -5.f));
        EXPECT_EQ(mesh.ChangeCount(), before) << "the impact frame handles vertex 0 only";
        for (int f = 1; f < r.dentFrame; ++f) {
            Frames(1);
            EXPECT_EQ(mesh.ChangeCount(), before) << "frame " << f;
        }
        Frames(1);
        EXPECT_NE(mesh.ChangeCount(), before) << "written on frame " << r.dentFrame;
        EXPECT_FLOAT_EQ(mesh.vertices()[0].z, -5.f * 0.02f * 0.5f);
        EXPECT_EQ(Routines::CountOn(c.deformer), 1) << "the routine waits one more frame";
        Frames(1);
        EXPECT_EQ(Routines::CountOn(c.deformer), 0);
        Destroy(c.root);
    }
}

TEST_F(DeformTest, VerticesEndNoFartherThanTheLargestDeformationFromTheirFirstFramePosition) {
    CarRig c = DentCar({LineMesh(1)});
    Mesh& mesh = *c.meshes[0]->sharedMesh();
    // At the contact point with r = 0.5: the vertex would move 80 * 0.02 * 0.5 = 0.8.
    Hit(c.deformer, Vec3(80.f, 0.f, 0.f));
    Frames(2);
    EXPECT_EQ(mesh.vertices()[0], Vec3(0.5f, 0.f, 0.f));
    // A later impact from another side is clamped against the first-frame position again.
    RealSeconds(1.1);
    Hit(c.deformer, Vec3(0.f, 80.f, 0.f), Vec3(0.5f, 0.f, 0.f));
    Frames(2);
    const Vec3 v = mesh.vertices()[0];
    EXPECT_NEAR(glm::length(v), 0.5f, 1e-6f);
    EXPECT_GT(v.y, 0.f);
}

TEST_F(DeformTest, VertexExactlyOnTheRadiusCountsAndOneBeyondDoesNot) {
    struct Row {
        float x;
        bool rewritten;
    } rows[] = {{0.5f, true}, {std::nextafter(0.5f, 1.f), false}, {0.25f, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.x);
        // The vertex starts a unit away from where it stands at the impact, so one in reach is
        // pulled back to the deepest dent even where the impact moves it by nothing.
        CarRig c = DentCar({LineMesh(1, 0.f, Vec3(r.x, 0.f, 1.f))});
        Frames(1);
        Mesh& mesh = *c.meshes[0]->sharedMesh();
        mesh.MutableVertices()[0] = Vec3(r.x, 0.f, 0.f);
        mesh.MarkChanged();
        const uint64_t before = mesh.ChangeCount();
        Hit(c.deformer, Vec3(0.f, 0.f, 5.f));
        Frames(2);
        EXPECT_EQ(mesh.ChangeCount() != before, r.rewritten);
        Destroy(c.root);
    }
}

// A second impact on a spot already held at its deepest dent moves nothing, so the mesh is not
// written again (no new normals, no upload); a hit beside it dents as before.
TEST_F(DeformTest, AnImpactOnAFullyDentedSpotLeavesTheMeshAlone) {
    CarRig c = DentCar({LineMesh(8, 0.1f, Vec3(-0.35f, 0.5f, 0.f))});
    c.deformer->delayTimeDeform = 0.f;
    Mesh& mesh = *c.meshes[0]->sharedMesh();
    const Vec3 spot(0.f, 0.5f, -0.3f);  // every vertex in reach
    Hit(c.deformer, Vec3(0.f, 0.f, -2000.f), spot);
    Frames(3);
    for (const Vec3& v : mesh.vertices()) ASSERT_FLOAT_EQ(v.z, -0.5f) << "held at the deepest dent";
    const auto vertices = mesh.vertices();
    const auto normals = mesh.normals();
    const uint64_t before = mesh.ChangeCount();
    Hit(c.deformer, Vec3(0.f, 0.f, -2000.f), spot);
    Frames(3);
    EXPECT_EQ(mesh.ChangeCount(), before);
    EXPECT_EQ(mesh.vertices(), vertices);
    EXPECT_EQ(mesh.normals(), normals);
    Hit(c.deformer, Vec3(0.f, 0.f, 2000.f), spot);
    Frames(3);
    EXPECT_NE(mesh.ChangeCount(), before) << "pushed back the other way, they move";
    EXPECT_NE(mesh.vertices(), vertices);
}

TEST_F(DeformTest, NoVertexInReachLeavesMeshNormalsAndBoundsAlone) {
    auto plane = primitives::Plane(Vec2(2.f), Vec4(1.f), 4);
    plane->SetNormals(std::vector<Vec3>(plane->vertices().size(), Vec3(1.f, 0.f, 0.f)));
    CarRig c = DentCar({plane});
    Mesh& mesh = *c.meshes[0]->sharedMesh();
    const auto vertices = mesh.vertices();
    const Bounds bounds = mesh.bounds();
    const uint64_t before = mesh.ChangeCount();
    Hit(c.deformer, Vec3(0.f, -20.f, 0.f), Vec3(0.f, 5.f, 0.f));
    Frames(3);
    EXPECT_EQ(mesh.ChangeCount(), before);
    EXPECT_EQ(mesh.vertices(), vertices);
    EXPECT_EQ(mesh.normals()[0], Vec3(1.f, 0.f, 0.f));
    EXPECT_EQ(mesh.bounds().center, bounds.center);
    EXPECT_EQ(mesh.bounds().extents, bounds.extents);
    EXPECT_FLOAT_EQ(c.damage->damageCounter, 20.f) << "damage counts though nothing dented";
}

TEST_F(DeformTest, DentRecalculatesNormalsAndBoundsInMeshLocalSpace) {
    auto plane = primitives::Plane(Vec2(2.f), Vec4(1.f), 4);
    CarRig c = DentCar({plane});
    // The mesh holder is turned and scaled: contact and force are carried into its space.
    Transform& t = c.meshes[0]->transform();
    t.SetLocalPosition(Vec3(0.f, 1.f, 0.f));
    t.SetLocalScale(Vec3(2.f));
    Mesh& mesh = *c.meshes[0]->sharedMesh();
    const float maxYBefore = mesh.bounds().Max().y;
    Hit(c.deformer, Vec3(0.f, -20.f, 0.f), Vec3(0.f, 1.f, 0.f));
    Frames(2);
    // Local contact (0, 0, 0) hits the centre vertex; force (0, -0.4, 0) * 0.5 * 1.
    bool found = false;
    for (const Vec3& v : mesh.vertices())
        if (v.x == 0.f && v.z == 0.f) {
            EXPECT_FLOAT_EQ(v.y, -0.2f);
            found = true;
        }
    EXPECT_TRUE(found);
    EXPECT_FLOAT_EQ(mesh.bounds().Min().y, -0.2f);
    EXPECT_FLOAT_EQ(mesh.bounds().Max().y, maxYBefore);
    EXPECT_NE(mesh.normals()[11], Vec3(0.f, 1.f, 0.f)) << "normals around the dent tilt";
}

// Normals after dents are those a full recompute of the dented mesh gives, also when two
// impacts on one mesh overlap (the later routine writes its copy over the earlier dent).
TEST_F(DeformTest, DentNormalsMatchAFullRecomputeOfTheDentedMesh) {
    for (bool overlapping : {false, true}) {
        SCOPED_TRACE(overlapping);
        auto sphere = primitives::Sphere(0.6f, Vec4(1.f), 24, 32);  // 825 vertices: one frame per pass
        sphere->RecalculateNormals();
        CarRig c = DentCar({sphere});
        c.deformer->delayTimeDeform = 0.f;
        Mesh& mesh = *c.meshes[0]->sharedMesh();
        Hit(c.deformer, Vec3(0.f, -20.f, 0.f), Vec3(0.f, 0.6f, 0.f));
        if (!overlapping) Frames(3);
        Hit(c.deformer, Vec3(-15.f, 0.f, 5.f), Vec3(0.55f, 0.1f, 0.f));
        Frames(3);
        ASSERT_EQ(Routines::CountOn(c.deformer), 0);
        Mesh full = mesh;
        full.RecalculateNormals();
        ASSERT_EQ(mesh.normals().size(), full.normals().size());
        int tilted = 0;
        for (size_t i = 0; i < full.normals().size(); ++i) {
            EXPECT_NEAR(glm::length(mesh.normals()[i] - full.normals()[i]), 0.f, 1e-6f) << "vertex " << i;
            if (glm::dot(mesh.normals()[i], glm::normalize(mesh.vertices()[i])) < 0.99f) ++tilted;
        }
        EXPECT_GT(tilted, 0) << "the dents tilt some normals";
        Destroy(c.root);
    }
}

// The dent's arithmetic vertex by vertex over the whole mesh: what any quicker pass must match.
std::vector<Vec3> ReferenceDent(std::vector<Vec3> v, const std::vector<Vec3>& original, Vec3 contact, Vec3 force, float r,
                                float damage, float maxDeformation) {
    const float reach = r * 1.0001f, reach2 = reach * reach + FLT_MIN;
    for (size_t j = 0; j < v.size(); ++j) {
        const Vec3 diff = v[j] - contact;
        const float d2 = diff.x * diff.x + diff.y * diff.y + diff.z * diff.z;
        if (d2 > reach2) continue;
        const float d = std::sqrt(d2);
        if (!(d <= r)) continue;
        Vec3 moved = v[j] + force * (r - d) * damage;
        const Vec3 offset = moved - original[j];
        const float len = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
        if (len > maxDeformation) moved = original[j] + (len > 0.00001f ? offset / len : Vec3(0.f)) * maxDeformation;
        v[j] = moved;
    }
    return v;
}

// Many dents of one mesh, one after another, two at once, and with the mesh written by someone
// else between and during them: the vertices are exactly those of the plain pass, the normals
// and bounds those of a full recompute.
TEST_F(DeformTest, ManyDentsMatchThePlainPassAndAFullRecompute) {
    auto sphere = primitives::Sphere(0.6f, Vec4(1.f), 30, 40);  // 1271 vertices: two frames per pass
    sphere->RecalculateNormals();
    CarRig c = DentCar({sphere});
    c.deformer->delayTimeDeform = 0.f;
    Mesh& mesh = *c.meshes[0]->sharedMesh();
    const std::vector<Vec3> original = c.deformer->OriginalVertices(0);
    ASSERT_EQ(original.size(), mesh.vertices().size());
    uint32_t seed = 99;
    auto next = [&] { return static_cast<float>((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.f; };
    auto randomHit = [&] {
        const Vec3 dir = glm::normalize(Vec3(next() - 0.5f, next() - 0.5f, next() - 0.5f) + Vec3(0.f, 0.01f, 0.f));
        return std::pair{dir * 0.6f, -dir * (10.f + 30.f * next()) + Vec3(next() - 0.5f, 0.f, next() - 0.5f) * 10.f};
    };
    auto expectFull = [&] {
        Mesh full = mesh;
        full.RecalculateNormals();
        full.RecalculateBounds();
        for (size_t i = 0; i < full.normals().size(); ++i)
            ASSERT_NEAR(glm::length(mesh.normals()[i] - full.normals()[i]), 0.f, 1e-6f) << "vertex " << i;
        ASSERT_EQ(mesh.bounds().center, full.bounds().center);
        ASSERT_EQ(mesh.bounds().extents, full.bounds().extents);
    };
    const float r = c.deformer->deformationRadius, damage = c.deformer->impactDamage, maxDef = c.deformer->maxDeformation;
    for (int dent = 0; dent < 40; ++dent) {
        SCOPED_TRACE(dent);
        auto [contact, velocity] = randomHit();
        std::vector<Vec3> expected = ReferenceDent(mesh.vertices(), original, contact, velocity * 0.02f, r, damage, maxDef);
        if (dent % 10 == 5) {
            // A second impact while the first still works on its copy: the later copy, taken
            // before the first wrote, is what the mesh ends with.
            Hit(c.deformer, velocity, contact);
            Frames(1);
            auto [contact2, velocity2] = randomHit();
            expected = ReferenceDent(mesh.vertices(), original, contact2, velocity2 * 0.02f, r, damage, maxDef);
            Hit(c.deformer, velocity2, contact2);
        } else if (dent % 10 == 8) {
            // Written by someone else while the dent works: the dent's copy wins, as before.
            Hit(c.deformer, velocity, contact);
            mesh.MutableVertices()[7].y += 0.05f;
            mesh.MarkChanged();
        } else {
            Hit(c.deformer, velocity, contact);
        }
        Frames(4);
        ASSERT_EQ(Routines::CountOn(c.deformer), 0);
        ASSERT_EQ(mesh.vertices().size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(mesh.vertices()[i], expected[i]) << "vertex " << i;
        expectFull();
        if (dent % 10 == 2) {
            // Moved between dents by someone else: the next dent starts from there.
            for (size_t i = 0; i < 40; ++i) mesh.MutableVertices()[i * 31 % mesh.vertices().size()] *= 1.02f;
            mesh.MarkChanged();
            mesh.RecalculateNormals();
            mesh.RecalculateBounds();
        }
    }
}

TEST_F(DeformTest, GroundImpactHalvesTheRadius) {
    for (bool ground : {false, true}) {
        SCOPED_TRACE(ground);
        CarRig c = DentCar({LineMesh(1, 0.f, Vec3(0.3f, 0.f, 0.f))});
        Mesh& mesh = *c.meshes[0]->sharedMesh();
        Hit(c.deformer, Vec3(0.f, 0.f, 5.f), Vec3(0.f), ground);
        Frames(2);
        EXPECT_EQ(mesh.vertices()[0].z != 0.f, !ground) << "0.3 is within 0.5 but not within 0.25";
        EXPECT_FLOAT_EQ(c.damage->damageCounter, 5.f);
        Destroy(c.root);
    }
}

TEST_F(DeformTest, ADentOnOneCarNeverShowsOnAnotherOfTheSameModel) {
    auto model = LineMesh(4);
    CarOptions s;
    s.body = false;
    CarRig a = Car(s), b = Car(s);
    a.meshes[0]->SetSharedMesh(model);
    b.meshes[0]->SetSharedMesh(model);
    Frames(1);
    // Started, neither car has a copy yet: the copy comes with the first dent.
    EXPECT_EQ(a.meshes[0]->sharedMesh(), model);
    EXPECT_EQ(a.deformer->OriginalVertices(0), model->vertices());
    Hit(a.deformer, Vec3(0.f, 0.f, 10.f));
    Frames(2);
    EXPECT_NE(a.meshes[0]->sharedMesh(), model);
    EXPECT_TRUE(a.meshes[0]->sharedMesh()->IsDynamic());
    EXPECT_EQ(b.meshes[0]->sharedMesh(), model);
    EXPECT_NE(a.meshes[0]->sharedMesh()->vertices()[0].z, 0.f);
    EXPECT_EQ(b.meshes[0]->sharedMesh()->vertices()[0].z, 0.f);
    EXPECT_EQ(model->vertices()[0].z, 0.f);
    // Both keep their first positions in the model's one array, which the dent left alone.
    EXPECT_EQ(&a.deformer->OriginalVertices(0), &b.deformer->OriginalVertices(0));
    EXPECT_EQ(a.deformer->OriginalVertices(0), model->vertices());
}

// An undented car shows its model's mesh itself: its own copy (a streaming one) comes with its
// first dent, so a scene of untouched cars holds one mesh per model.
TEST_F(DeformTest, ACarCopiesItsModelsMeshAtItsFirstDentOnly) {
    auto model = LineMesh(4);
    CarOptions s;
    s.body = false;
    CarRig a = Car(s);
    a.meshes[0]->SetSharedMesh(model);
    Frames(1);
    EXPECT_EQ(a.meshes[0]->sharedMesh(), model);
    EXPECT_FALSE(a.meshes[0]->HasOwnMesh());
    EXPECT_EQ(a.deformer->OriginalVertices(0), model->vertices());
    Hit(a.deformer, Vec3(0.f, 0.f, 10.f));
    Frames(2);
    ASSERT_TRUE(a.meshes[0]->HasOwnMesh());
    EXPECT_NE(a.meshes[0]->sharedMesh(), model);
    EXPECT_TRUE(a.meshes[0]->sharedMesh()->IsDynamic());
    EXPECT_FALSE(model->IsDynamic());
}

TEST_F(DeformTest, EmptyMeshHolderPositionsAreSkipped) {
    CarOptions s;
    s.body = false;
    s.meshes = {LineMesh(3), LineMesh(3)};
    CarRig d = Car(s);
    d.deformer->meshFilters[0] = nullptr;
    Frames(1);
    ASSERT_EQ(d.deformer->OriginalVertexSets(), 2u);
    EXPECT_TRUE(d.deformer->OriginalVertices(0).empty());
    EXPECT_EQ(d.deformer->OriginalVertices(1).size(), 3u);
    Hit(d.deformer, Vec3(0.f, 0.f, 5.f));
    EXPECT_EQ(Routines::CountOn(d.deformer), 1);
    Frames(2);
    EXPECT_NE(d.meshes[1]->sharedMesh()->vertices()[0].z, 0.f);
    EXPECT_EQ(d.meshes[0]->sharedMesh()->vertices()[0].z, 0.f);
}

// Impacts on a car with a body and an impact sound: damage, dents, throw and sound by speed.
class ImpactTest : public DeformTest {
protected:
    void SetUp() override {
        DeformTest::SetUp();
        PILEUP_SKIP_ON_WEB(web_skip::kLoopback);
        setenv("ALSOFT_DRIVERS", "null", 0);
        ASSERT_TRUE(AudioEngine::Instance().InitLoopback(44100, 1));
        clip = AudioClip::FromFloat("bang", std::vector<float>(44100, 0.1f), 44100);
    }
    void TearDown() override {
        DeformTest::TearDown();
        AudioEngine::Instance().Shutdown();
    }
    CarRig BodyCar(int meshCount = 1) {
        CarOptions s;
        for (int i = 0; i < meshCount; ++i) s.meshes.push_back(LineMesh(10));
        s.position = Vec3(0.f, 10.f, 0.f);
        CarRig c = Car(s);
        c.body->SetUseGravity(false);
        c.deformer->audioSource = c.sound;
        c.deformer->impactClips = {clip, clip};
        c.split->minVelocity = 1000.f;  // loose parts would knock the body about
        Frames(1);
        return c;
    }
    static bool Thrown(CarRig& c) {
        Frames(2);
        return glm::length(c.body->velocity()) > 0.f;
    }
    AudioClipPtr clip;
};

TEST_F(ImpactTest, SpeedDecidesDentThrowAndSound) {
    struct Row {
        float speed;
        bool dent, thrown;
    } rows[] = {{1.5f, false, false}, {2.f, false, false}, {8.f, true, false}, {12.f, true, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.speed);
        CarRig c = BodyCar(3);
        const uint64_t before = c.meshes[0]->sharedMesh()->ChangeCount();
        Hit(c.deformer, Vec3(r.speed, 0.f, 0.f), Vec3(0.f, 10.f, 0.f));
        EXPECT_FLOAT_EQ(c.damage->damageCounter, r.speed);
        EXPECT_EQ(c.sound->ActiveOneShots(), r.dent ? 1 : 0) << "one sound per impact for three meshes";
        EXPECT_EQ(Thrown(c), r.thrown);
        EXPECT_EQ(c.meshes[0]->sharedMesh()->ChangeCount() != before, r.dent);
        Destroy(c.root);
        Frames(1);
    }
}

TEST_F(ImpactTest, PlayerCarDeformerIgnoresEveryImpact) {
    CarRig c = BodyCar();
    c.deformer->isPlayerCar = true;
    c.split->minVelocity = 0.f;
    const Vec3 door = c.parts[0]->transform().position();
    Hit(c.deformer, Vec3(30.f, 0.f, 0.f), door);
    EXPECT_EQ(c.damage->damageCounter, 0.f);
    EXPECT_EQ(c.sound->ActiveOneShots(), 0);
    EXPECT_EQ(Routines::CountOn(c.deformer), 0);
    EXPECT_FALSE(Thrown(c));
    EXPECT_EQ(c.parts[0]->transform().parent(), &c.model->transform()) << "no split";
}

TEST_F(ImpactTest, SplitHearsEveryAcceptedImpactButNotTheGround) {
    CarRig c = BodyCar();
    c.split->minVelocity = 1.f;  // so that a 1.5 hit shows it reached the split
    const Vec3 door = c.parts[0]->transform().position();
    Hit(c.deformer, Vec3(1.5f, 0.f, 0.f), door, /*ground*/ true);
    EXPECT_EQ(c.parts[0]->transform().parent(), &c.model->transform());
    Hit(c.deformer, Vec3(1.5f, 0.f, 0.f), door);
    EXPECT_EQ(c.parts[0]->transform().parent(), nullptr);
    EXPECT_FLOAT_EQ(c.damage->damageCounter, 3.f) << "slow impacts leave the cool-down alone";
}

TEST_F(ImpactTest, CoolDownsRunOnGameTime) {
    struct Row {
        float timeScale;
        double realGap;
        bool second;
    } rows[] = {{1.f, 0.5, false}, {1.f, 1.05, true}, {0.5f, 1.5, false}, {0.5f, 2.1, true}, {0.25f, 3.5, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.timeScale << " " << r.realGap);
        CarRig c = BodyCar();
        Time::SetTimeScale(r.timeScale);
        Hit(c.deformer, Vec3(5.f, 0.f, 0.f), Vec3(0.f, 10.f, 0.f));
        RealSeconds(r.realGap);
        Hit(c.deformer, Vec3(5.f, 0.f, 0.f), Vec3(0.f, 10.f, 0.f));
        EXPECT_FLOAT_EQ(c.damage->damageCounter, r.second ? 10.f : 5.f);
        Time::SetTimeScale(1.f);
        Destroy(c.root);
        Frames(1);
    }
}

TEST_F(ImpactTest, ThrowAndSoundHaveTheirOwnCoolDown) {
    CarRig c = BodyCar();
    c.deformer->delayTimeDeform = 0.f;
    Time::SetTimeScale(0.5f);
    Hit(c.deformer, Vec3(5.f, 0.f, 0.f), Vec3(0.f, 10.f, 0.f));
    const float first = c.deformer->NextTimeCrash();
    RealSeconds(0.3);  // 0.15 s of game time: inside the 0.25 s cool-down
    Hit(c.deformer, Vec3(5.f, 0.f, 0.f), Vec3(0.f, 10.f, 0.f));
    EXPECT_EQ(c.deformer->NextTimeCrash(), first);
    RealSeconds(0.3);
    Hit(c.deformer, Vec3(5.f, 0.f, 0.f), Vec3(0.f, 10.f, 0.f));
    EXPECT_GT(c.deformer->NextTimeCrash(), first);
    EXPECT_FLOAT_EQ(c.damage->damageCounter, 15.f);
}

TEST_F(ImpactTest, NoClipsNoSoundButTheCoolDownStillRestarts) {
    CarRig c = BodyCar();
    c.deformer->impactClips.clear();
    Hit(c.deformer, Vec3(5.f, 0.f, 0.f), Vec3(0.f, 10.f, 0.f));
    EXPECT_EQ(c.sound->ActiveOneShots(), 0);
    EXPECT_GT(c.deformer->NextTimeCrash(), Time::time());
}

TEST_F(ImpactTest, PlayerCarsBodyPartParentBecomesTheCarBody) {
    CarOptions s;
    s.civilian = false;
    CarRig c = Car(s);
    Frames(1);
    EXPECT_EQ(c.player->carBody, &c.model->transform());
}

}  // namespace
}  // namespace pileup
