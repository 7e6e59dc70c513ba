#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "platform/core/MathTypes.h"
#include "platform/core/Mesh.h"

namespace pileup {
namespace {

// One quad facing the viewer at -z (clockwise seen from there) and one bad triangle index.
Mesh Quad() {
    Mesh m;
    m.SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
    m.SetTriangles({0, 1, 2, 0, 2, 3, 0, 1, 9});
    return m;
}

TEST(Mesh, NormalsBoundsAndChangeCount) {
    Mesh m = Quad();
    uint64_t before = m.ChangeCount();
    m.RecalculateNormals();
    EXPECT_GT(m.ChangeCount(), before);
    ASSERT_EQ(m.normals().size(), 4u);
    for (const auto& n : m.normals()) {
        EXPECT_NEAR(n.z, -1.f, 1e-6f);  // outward, toward the viewer
        EXPECT_NEAR(glm::length(n), 1.f, 1e-6f);
    }
    EXPECT_EQ(m.bounds().center, Vec3(0.5f, 0.5f, 0.f));
    EXPECT_EQ(m.bounds().extents, Vec3(0.5f, 0.5f, 0.f));
    // Editing in place and recalculating follows the new shape.
    m.MutableVertices()[2].z = -1.f;
    m.RecalculateBounds();
    EXPECT_EQ(m.bounds().Min().z, -1.f);
    // A vertex no triangle uses gets a unit normal rather than NaN.
    Mesh lone;
    lone.SetVertices({{0, 0, 0}});
    lone.RecalculateNormals();
    EXPECT_EQ(lone.normals()[0], Vec3(0.f, 1.f, 0.f));
}

TEST(Mesh, ClonesShareNothing) {
    auto a = std::make_shared<Mesh>(Quad());
    auto b = a->Clone();
    b->MutableVertices()[0] = Vec3(5.f);
    EXPECT_EQ(a->vertices()[0], Vec3(0.f));
}

}  // namespace
}  // namespace pileup
