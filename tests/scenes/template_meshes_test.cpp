// A car panel box drawn through its plain-box proxy looks as the full grid of faces does.
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "MeshVolume.h"
#include "platform/gfx/GfxTest.h"
#include "scenes/TemplateMeshes.h"
#include "scenes/TemplateTuning.h"

namespace pileup::test {
namespace {

using TemplateMeshesTest = GfxTest;

TEST_F(TemplateMeshesTest, AnUndentedGridBoxDrawsAsItsProxyWithTheSamePicture) {
    auto grid = template_meshes::GridBox(Vec3(1.8f, 0.7f, 4.f), Vec4(0.85f, 0.2f, 0.25f, 1.f), 6);
    ASSERT_NE(grid->DrawProxy(), nullptr);
    auto full = grid->Clone();
    full->MarkChanged();  // the same vertices, drawn as they are
    ASSERT_EQ(full->DrawProxy(), nullptr);
    const Mat4 at = glm::rotate(glm::translate(Mat4(1.f), Vec3(0.f, -0.5f, 6.f)), 0.6f, Vec3(0.3f, 1.f, 0.1f));
    Image pictures[2];
    int triangles[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        BeginFrame();
        renderer->Submit(i == 0 ? grid : full, at);
        pictures[i] = EndFrame();
        triangles[i] = renderer->stats().triangles;
    }
    EXPECT_EQ(triangles[0], 12);
    EXPECT_GT(triangles[1], 12 * 20);
    int covered = 0, differ = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            if (IsColor(pictures[1], x, y, kClear)) continue;
            ++covered;
            const uint8_t *a = pictures[0].at(x, y), *b = pictures[1].at(x, y);
            for (int c = 0; c < 3; ++c)
                if (std::abs(a[c] - b[c]) > 4) {
                    ++differ;
                    break;
                }
        }
    EXPECT_GT(covered, 2000);
    EXPECT_LE(differ, covered / 200) << "pixels that differ, of " << covered;  // an edge pixel here and there
}

// Every coarser copy of a car's body, cabin and wheel says which vertex of the full mesh each of
// its vertices moves with, none far from it; on the body and cabin nearly all lie on one (their
// copies are the same shape at coarser steps), so a dent shows on the coarse copy where it shows
// on the full mesh; and each copy is the same solid.
TEST_F(TemplateMeshesTest, EveryCarMeshsCoarseCopiesFollowItsVertices) {
    std::vector<CarModelStyle> styles(PlayerCarModels().begin(), PlayerCarModels().end());
    styles.insert(styles.end(), CivilianBodies().begin(), CivilianBodies().end());
    for (const CarModelStyle& st : styles) {
        for (auto full : {template_meshes::CarBody(st), template_meshes::CarCabin(st), template_meshes::Wheel(st.wheelRadius)}) {
            SCOPED_TRACE(st.name + " " + std::to_string(full->vertexCount()));
            const bool dents = full->vertexCount() > 500;  // body and cabin; a wheel's copies have other segment counts
            int levels = 0;
            for (auto proxy = full->DistantProxy(); proxy; proxy = proxy->DistantProxy(), ++levels) {
                const auto& follow = proxy->follow();
                ASSERT_TRUE(follow);
                ASSERT_EQ(follow->sourceVertices, full->vertices().size());
                ASSERT_EQ(follow->source.size(), proxy->vertices().size());
                size_t on = 0;
                float worst = 0.f;
                for (size_t i = 0; i < follow->source.size(); ++i) {
                    ASSERT_LT(follow->source[i], full->vertices().size());
                    const float off = glm::length(follow->offset[i]);
                    EXPECT_NEAR(glm::distance(full->vertices()[follow->source[i]] + follow->offset[i], proxy->vertices()[i]), 0.f,
                                1e-5f);
                    worst = std::max(worst, off);
                    if (off < 1e-4f) ++on;
                }
                if (dents) {
                    EXPECT_GE(on, proxy->vertices().size() * 9 / 10) << "level " << levels;
                }
                EXPECT_LT(worst, 0.3f) << "level " << levels;
                // The same solid, faces turned outward: about the full mesh's volume (a full wheel's
                // rim and hub overlap its tyre, so count more there).
                EXPECT_GT(SignedVolume(*proxy), (dents ? 0.8f : 0.5f) * SignedVolume(*full)) << "level " << levels;
                EXPECT_LT(SignedVolume(*proxy), 1.2f * SignedVolume(*full)) << "level " << levels;
            }
            EXPECT_GE(levels, 2);
        }
    }
}

// Each coarser copy of a car's parts and of its ground shadow draws fewer triangles than the one
// before, and a car at the coarsest level, wheels and shadow included, costs under a tenth of
// the full car: a crowd of far cars is what a weak GPU spends its triangles on.
TEST_F(TemplateMeshesTest, EachCoarserLevelDrawsFewerTrianglesDownToATenthOfTheCar) {
    auto chain = [](const std::shared_ptr<Mesh>& full) {
        std::vector<int> triangles;
        for (auto m = full; m; m = m->DistantProxy()) triangles.push_back(static_cast<int>(m->triangles().size() / 3));
        return triangles;
    };
    const auto blob = chain(template_meshes::BlobShadow());
    std::vector<CarModelStyle> styles(PlayerCarModels().begin(), PlayerCarModels().end());
    styles.insert(styles.end(), CivilianBodies().begin(), CivilianBodies().end());
    for (const CarModelStyle& st : styles) {
        SCOPED_TRACE(st.name);
        const auto body = chain(template_meshes::CarBody(st)), cabin = chain(template_meshes::CarCabin(st)),
                   wheel = chain(template_meshes::Wheel(st.wheelRadius));
        for (const auto* levels : {&body, &cabin, &wheel, &blob}) {
            ASSERT_EQ(levels->size(), 4u);
            for (size_t i = 1; i < levels->size(); ++i) EXPECT_LT((*levels)[i], (*levels)[i - 1]) << "level " << i;
        }
        const int full = body[0] + cabin[0] + 4 * wheel[0] + blob[0];
        const int coarsest = body.back() + cabin.back() + 4 * wheel.back() + blob.back();
        EXPECT_LT(coarsest * 10, full) << coarsest << " of " << full;
    }
}

// The ground shadow's coarser copies are the same soft disc with fewer sides: flat, facing up,
// about the same area, the same dark middle fading to nothing at the rim.
TEST_F(TemplateMeshesTest, TheGroundShadowsCoarserCopiesAreTheSameSoftDisc) {
    const auto full = template_meshes::BlobShadow();
    auto area = [](const Mesh& m) {
        const auto& v = m.vertices();
        const auto& t = m.triangles();
        float sum = 0.f;
        for (size_t i = 0; i + 2 < t.size(); i += 3) {
            const Vec3 n = glm::cross(v[t[i + 1]] - v[t[i]], v[t[i + 2]] - v[t[i]]);
            EXPECT_GT(n.y, 0.f) << "triangle " << i / 3 << " of " << m.triangles().size() / 3;
            sum += 0.5f * n.y;
        }
        return sum;
    };
    const float fullArea = area(*full);
    int levels = 0;
    for (auto m = full->DistantProxy(); m; m = m->DistantProxy(), ++levels) {
        SCOPED_TRACE("level " + std::to_string(levels + 1));
        EXPECT_NEAR(area(*m), fullArea, 0.1f * fullArea);
        EXPECT_EQ(m->bounds().extents.y, 0.f);
        EXPECT_NEAR(m->bounds().extents.x, full->bounds().extents.x, 1e-5f);
        float darkest = 0.f, rim = 1.f;
        for (size_t i = 0; i < m->vertices().size(); ++i) {
            darkest = std::max(darkest, m->colors()[i].a);
            if (glm::length(m->vertices()[i]) > 0.49f) rim = std::min(rim, 1.f - m->colors()[i].a);
        }
        EXPECT_EQ(darkest, full->colors()[0].a);
        EXPECT_EQ(rim, 1.f);
    }
    EXPECT_EQ(levels, 3);
}

}  // namespace
}  // namespace pileup::test
